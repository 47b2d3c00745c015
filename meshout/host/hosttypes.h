// Basic value types of the modelling host as the plug-in sees them: integer
// aliases, time, validity intervals, class identifiers, colours and the
// host's string class. Everything here is plain data; the abstract scene
// interfaces live in scene.h.
#pragma once

#include <cstdint>
#include <string>

typedef int BOOL;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint16_t WORD;
typedef unsigned long ULONG;

// Opaque handles of the windowing side.
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef void* HANDLE;

// Host time in ticks.
typedef int TimeValue;
// Ticks of one animation frame.
constexpr TimeValue TICKS_PER_FRAME = 160;
// Ticks per frame of the running host.
int GetTicksPerFrame();

// A range of host time; start > end is the empty interval.
class Interval {
public:
    Interval() : start(1), end(0) {}
    Interval(TimeValue s, TimeValue e) : start(s), end(e) {}
    TimeValue Start() const { return start; }
    TimeValue End() const { return end; }
    BOOL Empty() const { return start > end; }

private:
    TimeValue start;
    TimeValue end;
};

// Super-class identifier: the kind of plug-in class.
typedef ULONG SClass_ID;

// Class identifier: a pair of words, compared as a whole.
class Class_ID {
public:
    Class_ID() : a(0), b(0) {}
    Class_ID(ULONG first, ULONG second) : a(first), b(second) {}
    ULONG PartA() const { return a; }
    ULONG PartB() const { return b; }
    bool operator==(const Class_ID& other) const { return a == other.a && b == other.b; }
    bool operator!=(const Class_ID& other) const { return !(*this == other); }

private:
    ULONG a;
    ULONG b;
};

// Super classes.
constexpr SClass_ID GEOMETRY_SUPER_CLASS = 0x60;
constexpr SClass_ID CAMERA_SUPER_CLASS = 0x20;
constexpr SClass_ID LIGHT_SUPER_CLASS = 0x30;
constexpr SClass_ID HELPER_SUPER_CLASS = 0x50;
constexpr SClass_ID SCENE_EXPORT_SUPER_CLASS = 0xA20;

// Class identifiers (first parts; the second part is 0 for all of them).
constexpr ULONG TARGET_CAMERA_CLASS = 0x1002;
constexpr ULONG OMNI_LIGHT_CLASS = 0x1011;
constexpr ULONG TARGET_SPOT_CLASS = 0x1012;
constexpr ULONG FREE_SPOT_CLASS = 0x1014;
constexpr ULONG DUMMY_HELPER_CLASS = 0x876234;
constexpr ULONG STANDARD_MTL_CLASS = 2;
constexpr ULONG MULTI_SUB_MTL_CLASS = 0x200;
constexpr ULONG BITMAP_TEX_CLASS = 0x240;
// Classes the exporters never single out.
constexpr ULONG TRIMESH_CLASS = 0x7A01;
constexpr ULONG FREE_CAMERA_CLASS = 0x7A02;
constexpr ULONG DIR_LIGHT_CLASS = 0x7A03;
constexpr ULONG POINT_HELPER_CLASS = 0x7A04;
constexpr ULONG PRIMITIVE_CLASS = 0x7A05; // a parametric mesh that converts to a copy

// The triangle mesh object class, the target of every mesh conversion.
extern const Class_ID triObjectClassID;

// Colour with float channels, 1 = full.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// The host's string class.
class CStr {
public:
    CStr() = default;
    CStr(const char* text) : text_(text ? text : "") {}
    CStr(const std::string& text) : text_(text) {}
    const char* data() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }
    int Length() const { return static_cast<int>(text_.size()); }
    // Lower-cases the text in place (ASCII letters).
    CStr& toLower();
    // Upper-cases the text in place (ASCII letters).
    CStr& toUpper();
    const std::string& str() const { return text_; }

private:
    std::string text_;
};
