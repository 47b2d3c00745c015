/*
 * Builds the viewer page as one string: style and panel first, then the three.js modules and the
 * .glb as base64 blocks, and last the one script that runs. In the browser that script decodes the
 * module blocks, joins them through blob URLs and calls startViewer, which parses the .glb block
 * and starts the drawing loop. The C++ and JavaScript halves meet only through element ids and the
 * data-state attribute, so an id changed on one side must be changed on the other.
 */
#include "page.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "viewfail.h"

// Paired by index with kScriptIds, so both lists have to keep the same order and length. The files
// are expected directly in the given folder, without three.js's own subfolders.
const char* const kThreeFiles[5] = {"three.core.js", "three.module.js", "BufferGeometryUtils.js",
                                    "SkeletonUtils.js", "GLTFLoader.js"};

namespace {

// kBoot looks these ids up by their literal text, so a renamed id here leaves its lookup with no
// element.
const char* const kScriptIds[5] = {
    "three-core", "three-module", "three-bgu", "three-sku", "three-gltf"};

std::string ReadWhole(const std::string& path)
{
    // Binary mode keeps the bytes as they are on platforms that translate line ends. Just a failed
    // open ends the program; an empty file comes back as an empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        ViewFail(
            "%s: cannot read the viewer's three.js copy (--three names its folder)", path.c_str());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loads the embedded modules from blob URLs, each import of a sibling
// module pointed at that module's URL, then runs the viewer.
const char* const kBoot = R"JS(
function blockBytes(id) {
  const text = atob(document.getElementById(id).textContent.replace(/\s+/g, ''));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}
const blockText = id => new TextDecoder().decode(blockBytes(id));
const moduleUrl = source => URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
const swap = (source, from, to) => source.split(from).join(JSON.stringify(to));
function fail(error) {
  const note = document.getElementById('status');
  note.textContent = 'lixview page error: ' + (error && error.message ? error.message : error);
  note.className = 'error';
  document.body.dataset.state = 'error';
}
try {
  const core = moduleUrl(blockText('three-core'));
  const three = moduleUrl(swap(blockText('three-module'), "'./three.core.js'", core));
  const fromThree = id => swap(blockText(id), "'three'", three);
  const bgu = moduleUrl(fromThree('three-bgu'));
  const sku = moduleUrl(fromThree('three-sku'));
  const gltf = moduleUrl(swap(swap(fromThree('three-gltf'), "'../utils/BufferGeometryUtils.js'", bgu),
                              "'../utils/SkeletonUtils.js'", sku));
  Promise.all([import(three), import(gltf)]).then(([THREE, loader]) => startViewer(THREE, loader.GLTFLoader)).catch(fail);
} catch (error) { fail(error); }
)JS";

// recompose starts from a copy of each page's static pixels because it writes over the canvas
// data; without the copy, light would pile up with each switch. A static 100 plus a dimmer pixel
// of 80 at tint 0.5 gives 140, and sums stop at 255. A negative image index means that the dimmer
// adds nothing to that page. The address hash presets the page: dimmers=0,2 lights just those two,
// and panel=off hides the panel. Pitch stops at 1.55 radians, just short of straight up or down,
// and Shift triples the speed from 4 to 12 units a second.
const char* const kViewer = R"JS(
function initialDimmers(count) {
  const match = /dimmers=([^&]*)/.exec(location.hash);
  const on = new Array(count).fill(true);
  if (!match || match[1] === 'all') return on;
  on.fill(false);
  if (match[1] !== 'none')
    for (const item of decodeURIComponent(match[1]).split(',')) if (+item >= 0 && +item < count) on[+item] = true;
  return on;
}

async function pixelsOf(parser, image) {
  const view = parser.json.images[image].bufferView;
  const buffer = await parser.getDependency('bufferView', view);
  const bitmap = await createImageBitmap(new Blob([buffer], {type: 'image/png'}),
                                         {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext('2d', {willReadFrequently: true});
  context.drawImage(bitmap, 0, 0);
  return {canvas, context, data: context.getImageData(0, 0, bitmap.width, bitmap.height)};
}

async function startViewer(THREE, GLTFLoader) {
  const status = document.getElementById('status');
  if (/panel=off/.test(location.hash)) document.getElementById('panel').style.display = 'none';
  const gltf = await new Promise((resolve, reject) =>
    new GLTFLoader().parse(blockBytes('level-glb').buffer, '', resolve, reject));
  const extras = (gltf.parser.json.extras || {}).lixview || {pages: [], dimmers: []};
  const renderer = new THREE.WebGLRenderer({antialias: true, preserveDrawingBuffer: true});
  renderer.setPixelRatio(window.devicePixelRatio);
  renderer.setSize(window.innerWidth, window.innerHeight);
  document.body.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0x12141c);
  scene.add(gltf.scene);
  gltf.scene.updateMatrixWorld(true);

  const camera = new THREE.PerspectiveCamera(60, window.innerWidth / window.innerHeight, 0.05, 2000);
  if (gltf.cameras.length) {
    const placed = gltf.cameras[0];
    placed.matrixWorld.decompose(camera.position, camera.quaternion, new THREE.Vector3());
    camera.fov = placed.fov;
  }
  camera.updateProjectionMatrix();
  const look = new THREE.Euler().setFromQuaternion(camera.quaternion, 'YXZ');

  // Each page's material gets a canvas texture recomposed from its images.
  const materials = {};
  gltf.scene.traverse(node => { if (node.isMesh) materials[node.material.name] = node.material; });
  const pages = [];
  for (let p = 0; p < extras.pages.length; p++) {
    const page = extras.pages[p];
    const material = materials['light page ' + p];
    const base = await pixelsOf(gltf.parser, page.static);
    const dimmers = [];
    for (const image of page.dimmers)
      dimmers.push(image < 0 ? null : (await pixelsOf(gltf.parser, image)).data.data);
    const texture = new THREE.CanvasTexture(base.canvas);
    texture.flipY = false;
    texture.colorSpace = THREE.SRGBColorSpace;
    texture.minFilter = THREE.LinearFilter;
    texture.magFilter = THREE.LinearFilter;
    texture.generateMipmaps = false;
    texture.wrapS = texture.wrapT = THREE.ClampToEdgeWrapping;
    texture.channel = 1;
    if (material) { material.map = texture; material.needsUpdate = true; }
    pages.push({base, staticPixels: new Uint8ClampedArray(base.data.data), dimmers, texture});
  }
  const on = initialDimmers(extras.dimmers.length);
  function recompose() {
    for (const page of pages) {
      const out = page.base.data.data;
      for (let i = 0; i < out.length; i += 4)
        for (let c = 0; c < 3; c++) {
          let light = page.staticPixels[i + c];
          for (let d = 0; d < page.dimmers.length; d++)
            if (on[d] && page.dimmers[d]) light += page.dimmers[d][i + c] * extras.dimmers[d].tint[c];
          out[i + c] = Math.min(255, Math.round(light));
        }
      page.base.context.putImageData(page.base.data, 0, 0);
      page.texture.needsUpdate = true;
    }
  }
  const panel = document.getElementById('dimmers');
  extras.dimmers.forEach((dimmer, d) => {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = on[d];
    box.onchange = () => { on[d] = box.checked; recompose(); };
    label.append(box, ' ' + dimmer.name);
    panel.appendChild(label);
  });
  recompose();
  window.lixview = {setDimmer(d, value) { on[d] = value; recompose(); }, dimmers: extras.dimmers};

  const keys = new Set();
  addEventListener('keydown', e => keys.add(e.code));
  addEventListener('keyup', e => keys.delete(e.code));
  let dragging = false;
  renderer.domElement.addEventListener('mousedown', () => { dragging = true; });
  addEventListener('mouseup', () => { dragging = false; });
  addEventListener('mousemove', e => {
    if (!dragging) return;
    look.y -= e.movementX * 0.004;
    look.x = Math.max(-1.55, Math.min(1.55, look.x - e.movementY * 0.004));
    camera.quaternion.setFromEuler(look);
  });
  addEventListener('resize', () => {
    renderer.setSize(window.innerWidth, window.innerHeight);
    camera.aspect = window.innerWidth / window.innerHeight;
    camera.updateProjectionMatrix();
  });
  const clock = new THREE.Clock();
  function frame() {
    const step = clock.getDelta() * (keys.has('ShiftLeft') ? 12 : 4);
    const move = new THREE.Vector3(
      (keys.has('KeyD') || keys.has('ArrowRight')) - (keys.has('KeyA') || keys.has('ArrowLeft')),
      keys.has('KeyE') - keys.has('KeyQ'),
      (keys.has('KeyS') || keys.has('ArrowDown')) - (keys.has('KeyW') || keys.has('ArrowUp')));
    camera.position.add(move.multiplyScalar(step).applyQuaternion(camera.quaternion));
    renderer.render(scene, camera);
    requestAnimationFrame(frame);
  }
  frame();
  status.textContent = 'Drag to look, W A S D to move, Q E down and up, Shift faster.';
  document.body.dataset.state = 'drawn';
}
)JS";

} // namespace

// Packs three bytes into 24 bits and writes them as four 6-bit letters, with '=' for letters that
// have no input byte behind them. "Hi" becomes the values 18, 6 and 36 and one pad: "SGk=". Empty
// input gives empty text.
std::string Base64(const std::string& bytes)
{
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four letters for each started group of three bytes, plus one line break for each full 57
    // bytes, so the string need not grow while a large .glb is encoded.
    out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 57 + 1);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed; a byte of 0x80 or more would
        // otherwise spread its sign bit over the upper bits of n.
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            n |= uint8_t(bytes[i + 2]);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        // The third letter holds bits of the second byte and the fourth those of the third, so one
        // leftover byte gives two pads and two leftover bytes give one.
        out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
        // i / 3 + 1 is the number of groups written so far, and 19 groups of 4 letters fill a
        // line. atob would accept the breaks, but blockBytes strips white space first in any case.
        if ((i / 3 + 1) % 19 == 0)
            out += '\n'; // 76-character lines
    }
    return out;
}

std::string BuildPage(const LitLevel& level, const std::vector<uint8_t>& glb, const ViewPoint& view,
                      const std::string& threeDir)
{
    (void)view; // the .glb's camera node carries the view
    std::ostringstream page;
    // The body starts in the state "loading"; the script changes it to "drawn" after the first
    // frame or to "error" through fail, so a program driving the browser can wait on it. Just
    // counts go into the title, so no text from the level needs HTML escaping here.
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<title>lixview: " << level.faces.size() << " faces, " << level.dimmers.size()
         << " dimmers</title>\n<style>\n"
         << "html, body { margin: 0; height: 100%; overflow: hidden; background: #12141c; "
            "font: 13px sans-serif; color: #ddd; }\n"
         << "#panel { position: absolute; top: 8px; left: 8px; background: rgba(0,0,0,0.55); "
            "padding: 6px 10px; border-radius: 4px; }\n"
         << "#panel label { display: block; }\n#dimmers { max-height: 60vh; overflow-y: auto; }\n"
         << ".error { color: #f66; font-weight: bold; }\n"
         << "</style>\n</head>\n<body data-state=\"loading\">\n<div id=\"panel\"><div "
            "id=\"status\">Loading the level...</div><div id=\"dimmers\"></div></div>\n";
    // The type text/plain keeps the browser from running the blocks. Base64 contains no '<', so a
    // module whose source mentions a closing script tag cannot end its block early. The 5 is the
    // length of both name lists.
    for (int i = 0; i < 5; i++)
        page << "<script type=\"text/plain\" id=\"" << kScriptIds[i] << "\">\n"
             << Base64(ReadWhole(threeDir + "/" + kThreeFiles[i])) << "\n</script>\n";
    // The .glb goes through the same encoding, and startViewer hands the decoded bytes to
    // GLTFLoader from memory, so the page makes no request for it.
    page << "<script type=\"text/plain\" id=\"level-glb\">\n"
         << Base64(std::string(glb.begin(), glb.end())) << "\n</script>\n";
    // The script stands last because kBoot runs as soon as the browser reaches it and looks up the
    // blocks above by id. It makes the blob URLs in the order of dependency: core, three, the two
    // utilities, then the loader, since a URL has to exist before it can be written into the text
    // of a module that imports it. The replacement matches import paths together with their single
    // quotes, so a three.js copy that writes them differently keeps its own paths.
    page << "<script>\n" << kViewer << kBoot << "</script>\n</body>\n</html>\n";
    return page.str();
}
