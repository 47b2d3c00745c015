// The menu table that a script fills and the .mnu writer writes out: fixed
// storage for every menu and choice a script may address.
#pragma once

#include <array>
#include <cstdint>

// Largest menu count and choice count a script may ask for; storage has one
// slot more of each.
constexpr int MAX_MENUS = 63;
constexpr int MAX_CHOICES = 24;
constexpr int MENU_SLOTS = MAX_MENUS + 1;
constexpr int CHOICE_SLOTS = MAX_CHOICES + 1;

// Fields are in file order (see mnu.h); curtext and action are string pool
// indices, submenu a menu index.
struct Choice {
    std::int32_t choicetitle = 0;
    std::int32_t type = 0;
    std::int32_t choiceflag = 0;
    std::int32_t rangevalue = 0;
    std::int32_t rangemax = 0;
    std::int32_t rangemin = 0;
    std::int32_t curtext = 0;
    std::int32_t action = 0;
    std::int32_t submenu = 0;
};

// Fields are in file order; initaction is a string pool index.
struct Menu {
    std::int32_t menutitle = 0;
    std::int32_t numchoices = 0;
    std::int32_t curchoice = 0;
    std::int32_t menuflag = 0;
    std::int32_t initaction = 0;
    std::int32_t renderfunc = 0;
    std::array<Choice, CHOICE_SLOTS> choices{};
};

struct MenuTable {
    std::array<Menu, MENU_SLOTS> menus{};
    std::int32_t menuCount = 0; // the nummenus value; may be negative
};
