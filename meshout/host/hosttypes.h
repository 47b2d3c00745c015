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
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
constexpr SClass_ID HELPER_CLASS_ID = 0x50;
constexpr SClass_ID MATERIAL_CLASS_ID = 0xC00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0xC10;
constexpr SClass_ID SCENE_EXPORT_CLASS_ID = 0xA20;

// Class identifiers (first parts; the second part is 0 for all of them).
constexpr ULONG TRIOBJ_CLASS_ID = 0x0009;
constexpr ULONG FREE_CAMERA_CLASS_ID = 0x1001;
constexpr ULONG LOOKAT_CAMERA_CLASS_ID = 0x1002;
constexpr ULONG OMNI_LIGHT_CLASS_ID = 0x1011;
constexpr ULONG SPOT_LIGHT_CLASS_ID = 0x1012;
constexpr ULONG DIR_LIGHT_CLASS_ID = 0x1013;
constexpr ULONG FSPOT_LIGHT_CLASS_ID = 0x1014;
constexpr ULONG DUMMY_CLASS_ID = 0x876234;
constexpr ULONG POINT_HELPER_CLASS_ID = 0x2002;
constexpr ULONG STDMTL_CLASS_ID = 2;
constexpr ULONG MULTIMTL_CLASS_ID = 0x200;
constexpr ULONG BMTEX_CLASS_ID = 0x240;
constexpr ULONG BOXOBJ_CLASS_ID = 0x0010;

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
