// Fonts: the shared interface font of the program, chosen at start-up from
// the installed fonts, and the screen's icon-title, menu and hint fonts set
// to copies of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Screen.h"

namespace Fonts {

// Created empty at start-up, freed at shutdown; nothing fills it.
extern constinit std::unique_ptr<std::vector<std::string>> FontList;

// The interface font; null before start-up and after shutdown. Readers take
// a copy and never keep a reference.
extern constinit std::unique_ptr<platform::Font> InterfaceFont;

// "メイリオ" at 9 points when that family is installed, else "Ms UI Gothic";
// black, no style. Needs the screen object.
void Initialize();

// Frees FontList, then InterfaceFont.
void Finalize();

}  // namespace Fonts
