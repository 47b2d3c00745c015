/*
 * Draws a lit level into an image in plain C++, without a graphics card. RenderView takes each
 * triangle from world to camera space, cuts it at the near plane, projects it and fills its pixels
 * against one depth buffer shared by the whole picture. Colour comes from a face's light map if it
 * has one, else from its corners. The viewpoint comes from DefaultViewPoint or PlanViewPoint; a
 * plan also needs PlanImageSize first, because its aspect decides how much the view must take in.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace {

// The same colour as the viewer page's background, #12141c.
constexpr uint8_t kBackground[3] = {18, 20, 28};
constexpr double kNear = 1.0; // world units in front of the eye
constexpr double kPi = 3.14159265358979323846;
// Pixels on the shared edge of two triangles belong to both; the slack
// keeps rounding from leaving them to neither.
constexpr double kEdgeSlack = 1e-7;

// A corner in camera space: x right, y up, z along the view.
struct CamCorner {
    ViewVec p;
    // Position in the light map, counted in its pixels and not from 0 to 1.
    double lu, lv;
    double r, g, b;
};

struct Frame {
    // The three axes have length 1 and stand at right angles, so a dot product with each gives a
    // camera coordinate.
    ViewVec eye, right, up, forward;
    bool ortho;
    double focal; // pixels per unit at distance 1 (perspective) or per unit (ortho)
    int width, height;
};

Frame MakeFrame(const ViewPoint& view, int width, int height)
{
    Frame f;
    f.eye = view.eye;
    f.forward = Normalized(view.direction);
    ViewVec up = view.up;
    // An up vector within about 2.6 degrees of the view line gives a cross product close to zero
    // and no usable right axis. The z axis replaces it, or the y axis when the view itself runs
    // mostly along z.
    if (std::fabs(Dot(Normalized(up), f.forward)) > 0.999)
        up = std::fabs(f.forward.z) < 0.9 ? ViewVec{0, 0, 1} : ViewVec{0, 1, 0};
    f.right = Normalized(Cross(f.forward, up));
    f.up = Cross(f.right, f.forward);
    f.ortho = view.orthographic;
    f.width = width;
    f.height = height;
    // One scale serves both x and y, so pixels are square and the width just widens the view. At
    // height 540, a half height of 100 gives 2.7 pixels per unit, and a 90 degree field gives 270
    // / tan 45 = 270. Dividing by 360 turns the full angle in degrees into half of it in radians.
    if (f.ortho)
        f.focal = (height / 2.0) / std::max(1e-9, view.halfHeight);
    else
        f.focal = (height / 2.0) / std::tan(std::clamp(view.fieldOfView, 1.0, 170.0) * kPi / 360);
    return f;
}

CamCorner ToCamera(const Frame& f, const ViewCorner& c)
{
    ViewVec d = c.position - f.eye;
    return {{Dot(d, f.right), Dot(d, f.up), Dot(d, f.forward)},
            c.lu,
            c.lv,
            c.color.r,
            c.color.g,
            c.color.b};
}

CamCorner Lerp(const CamCorner& a, const CamCorner& b, double t)
{
    // Plain mixing is right here because the corners are still in camera space, before the
    // division by depth.
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {{mix(a.p.x, b.p.x), mix(a.p.y, b.p.y), mix(a.p.z, b.p.z)},
            mix(a.lu, b.lu),
            mix(a.lv, b.lv),
            mix(a.r, b.r),
            mix(a.g, b.g),
            mix(a.b, b.b)};
}

// The polygon cut to the part in front of the near plane.
int ClipNear(const CamCorner in[3], CamCorner out[4])
{
    // Walks the edges in order, keeping corners in front and adding a point where an edge crosses
    // the plane. One corner in front gives 3 points, two give 4, none gives 0, and the winding
    // stays the same.
    int n = 0;
    for (int i = 0; i < 3; i++) {
        const CamCorner& a = in[i];
        const CamCorner& b = in[(i + 1) % 3];
        bool aIn = a.p.z >= kNear, bIn = b.p.z >= kNear;
        if (aIn)
            out[n++] = a;
        // The ends lie on different sides, so the divisor is not zero. From z 3 to z -1, t is (1 -
        // 3) / (-1 - 3) = 0.5.
        if (aIn != bIn)
            out[n++] = Lerp(a, b, (kNear - a.p.z) / (b.p.z - a.p.z));
    }
    return n;
}

struct ScreenCorner {
    double x, y;            // pixels
    double w;               // 1 / depth (perspective) or 1 (ortho)
    double depth;           // larger is nearer
    double lu, lv, r, g, b; // divided by depth (perspective)
};

struct Target {
    // Both pointers are borrowed from RenderView. The depths lie row by row and match the image in
    // size.
    Image* image;
    std::vector<double>* depth;
};

ScreenCorner Project(const Frame& f, const CamCorner& c)
{
    ScreenCorner s;
    // In perspective ClipNear has left z at kNear or more, so the division holds. With width 960
    // and focal 270, x 2 at z 4 lands at 480 + 135 = 615.
    double w = f.ortho ? 1.0 : 1.0 / c.p.z;
    s.x = f.width / 2.0 + c.p.x * f.focal * w;
    // Subtracted because y grows upwards in camera space and downwards in the image.
    s.y = f.height / 2.0 - c.p.y * f.focal * w;
    s.w = w;
    s.depth = f.ortho ? -c.p.z : w;
    s.lu = c.lu * w;
    s.lv = c.lv * w;
    s.r = c.r * w;
    s.g = c.g * w;
    s.b = c.b * w;
    return s;
}

void SampleMap(const ShownMap& map, double lu, double lv, uint8_t out[3])
{
    // Whole numbers fall exactly on map pixels. Clamping repeats the border outside the map, and
    // at the last column x0 and x1 are the same pixel.
    double x = std::clamp(lu, 0.0, double(map.width - 1));
    double y = std::clamp(lv, 0.0, double(map.height - 1));
    int x0 = std::min(int(x), map.width - 1), y0 = std::min(int(y), map.height - 1);
    int x1 = std::min(x0 + 1, map.width - 1), y1 = std::min(y0 + 1, map.height - 1);
    double fx = x - x0, fy = y - y0;
    const uint8_t* p00 = &map.rgb[(size_t(y0) * map.width + x0) * 3];
    const uint8_t* p10 = &map.rgb[(size_t(y0) * map.width + x1) * 3];
    const uint8_t* p01 = &map.rgb[(size_t(y1) * map.width + x0) * 3];
    const uint8_t* p11 = &map.rgb[(size_t(y1) * map.width + x1) * 3];
    for (int c = 0; c < 3; c++) {
        // At x 2.25, values of 100 and 200 in columns 2 and 3 give 125. A blend of bytes stays
        // within 0 to 255, so the cast below loses nothing.
        double top = p00[c] + (p10[c] - p00[c]) * fx;
        double bottom = p01[c] + (p11[c] - p01[c]) * fx;
        out[c] = uint8_t(std::lround(top + (bottom - top) * fy));
    }
}

double Edge(const ScreenCorner& a, const ScreenCorner& b, double x, double y)
{
    // Twice the signed area of a, b and the point: zero on the line, with opposite signs on its
    // two sides.
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

void DrawTriangle(const Target& t, const ScreenCorner& a, const ScreenCorner& b,
                  const ScreenCorner& c, const ShownMap* map)
{
    double area = Edge(a, b, c.x, c.y);
    if (std::fabs(area) < 1e-12)
        return;
    int width = t.image->width, height = t.image->height;
    int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
    int x1 = std::min(width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
    int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
    int y1 = std::min(height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
    // Dividing by the signed area makes the weights inside positive for either winding, so corner
    // order does not matter here.
    double inv = 1.0 / area;
    for (int y = y0; y <= y1; y++) {
        double py = y + 0.5;
        for (int x = x0; x <= x1; x++) {
            double px = x + 0.5;
            // Each weight is measured from the edge opposite its corner, at the pixel's centre,
            // and the three add up to 1.
            double wa = Edge(b, c, px, py) * inv;
            double wb = Edge(c, a, px, py) * inv;
            double wc = 1.0 - wa - wb;
            if (wa < -kEdgeSlack || wb < -kEdgeSlack || wc < -kEdgeSlack)
                continue;
            double depth = wa * a.depth + wb * b.depth + wc * c.depth;
            double& stored = (*t.depth)[size_t(y) * width + x];
            // On equal depth the earlier triangle stays, which settles pixels on a shared edge.
            if (depth <= stored)
                continue;
            stored = depth;
            // Values divided by depth vary evenly across the screen, so they are mixed first and
            // divided by the mixed w afterwards. Halfway between lu 0 at depth 1 and lu 10 at
            // depth 3 this gives (10/6) / (2/3) = 2.5, where plain mixing would give 5.
            double w = wa * a.w + wb * b.w + wc * c.w;
            double unw = 1.0 / w;
            uint8_t* out = t.image->At(x, y);
            if (map) {
                SampleMap(*map, (wa * a.lu + wb * b.lu + wc * c.lu) * unw,
                          (wa * a.lv + wb * b.lv + wc * c.lv) * unw, out);
            } else {
                out[0] = ShownByte(float((wa * a.r + wb * b.r + wc * c.r) * unw));
                out[1] = ShownByte(float((wa * a.g + wb * b.g + wc * c.g) * unw));
                out[2] = ShownByte(float((wa * a.b + wb * b.b + wc * c.b) * unw));
            }
        }
    }
}

} // namespace

LevelBounds BoundsOf(const LitLevel& level)
{
    LevelBounds b;
    for (const ViewFace& face : level.faces)
        for (const ViewCorner& c : face.corners) {
            // The first corner seeds both ends, so the box does not take in the origin by
            // accident. With no corners the flag stays set.
            if (b.empty) {
                b.min = b.max = c.position;
                b.empty = false;
            }
            b.min = {std::min(b.min.x, c.position.x), std::min(b.min.y, c.position.y),
                     std::min(b.min.z, c.position.z)};
            b.max = {std::max(b.max.x, c.position.x), std::max(b.max.y, c.position.y),
                     std::max(b.max.z, c.position.z)};
        }
    return b;
}

ViewPoint DefaultViewPoint(const LitLevel& level, bool useCamera)
{
    ViewPoint view;
    if (useCamera && level.camera.present) {
        view.eye = level.camera.origin;
        view.direction = level.camera.direction;
        return view;
    }
    LevelBounds b = BoundsOf(level);
    ViewVec size = b.max - b.min;
    ViewVec centre = (b.min + b.max) * 0.5;
    // At least 1, so that a level without extent still puts the eye at a distance.
    double reach = std::max({size.x, size.y, 1.0});
    // For a level from the origin to 100, 100, 20 the eye is at 35, -45, 95 and looks at 50, 55,
    // 0: outside the low y side, above and looking down.
    view.eye = {centre.x - 0.15 * size.x, b.min.y - 0.45 * reach, b.max.z + 0.75 * reach};
    ViewVec target{centre.x, centre.y + 0.05 * size.y, b.min.z};
    view.direction = target - view.eye;
    view.fieldOfView = 50;
    return view;
}

void PlanImageSize(const LitLevel& level, int size, int* width, int* height)
{
    LevelBounds b = BoundsOf(level);
    // The floor of 1 avoids a division by zero for flat or empty levels. At size 1024, a level of
    // 200 by 50 gives 1024 by 256.
    double w = std::max(1.0, b.max.x - b.min.x), h = std::max(1.0, b.max.y - b.min.y);
    *width = w >= h ? size : std::max(1, int(std::lround(size * w / h)));
    *height = h >= w ? size : std::max(1, int(std::lround(size * h / w)));
}

ViewPoint PlanViewPoint(const LitLevel& level, double aspect)
{
    LevelBounds b = BoundsOf(level);
    ViewPoint view;
    view.orthographic = true;
    view.eye = {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, b.max.z + 1};
    view.direction = {0, 0, -1};
    view.up = {0, 1, 0};
    double margin = 1.02;
    // The view has to hold the level both ways, so the half width is converted to a height through
    // the aspect. For 200 by 50 at aspect 4 both terms are 25, and the margin makes it 25.5.
    view.halfHeight = margin * std::max((b.max.y - b.min.y) / 2,
                                        (b.max.x - b.min.x) / 2 / std::max(aspect, 1e-9));
    return view;
}

Image RenderView(const LitLevel& level, const std::vector<ShownMap>& maps, const ViewPoint& view,
                 int width, int height)
{
    Image image(width, height, kBackground[0], kBackground[1], kBackground[2]);
    // Starts farther away than real depths, which are negative in a plan and positive in
    // perspective.
    std::vector<double> depth(size_t(width) * height, -1e300);
    Target target{&image, &depth};
    Frame frame = MakeFrame(view, width, height);
    for (size_t f = 0; f < level.faces.size(); f++) {
        const ViewFace& face = level.faces[f];
        // Maps pair with faces by index. A missing map or one of width 0 falls back to the corner
        // colours.
        const ShownMap* map = f < maps.size() && maps[f].width > 0 ? &maps[f] : nullptr;
        for (size_t k = 0; k + 2 < face.corners.size(); k += 3) {
            // Skips faces turned away or seen edge-on. A plan has parallel sight lines, so one
            // direction serves for all its faces; in perspective it depends on where the face
            // lies.
            ViewVec toEye =
                frame.ortho ? frame.forward * -1.0 : frame.eye - face.corners[k].position;
            if (Dot(face.normal, toEye) <= 0)
                continue;
            CamCorner cam[3] = {ToCamera(frame, face.corners[k]),
                                ToCamera(frame, face.corners[k + 1]),
                                ToCamera(frame, face.corners[k + 2])};
            CamCorner clipped[4];
            int n = 3;
            // A plan does not divide by depth, so its triangles need no cut at the near plane.
            if (frame.ortho)
                std::copy(cam, cam + 3, clipped);
            else
                n = ClipNear(cam, clipped);
            if (n < 3)
                continue;
            ScreenCorner s[4];
            for (int i = 0; i < n; i++)
                s[i] = Project(frame, clipped[i]);
            // A cut triangle is convex, so a fan from corner 0 fills it: four corners make 0, 1, 2
            // and 0, 2, 3.
            for (int i = 1; i + 1 < n; i++)
                DrawTriangle(target, s[0], s[i], s[i + 1], map);
        }
    }
    return image;
}
