#include "Fonts.h"

namespace Fonts {

constinit std::unique_ptr<std::vector<std::string>> FontList;
constinit std::unique_ptr<platform::Font> InterfaceFont;

void Initialize() {
  FontList = std::make_unique<std::vector<std::string>>();
  if (InterfaceFont) return;
  InterfaceFont = std::make_unique<platform::Font>();
  // Only this exact family counts; another name of the same face gets the
  // fallback, which the system matches without regard to case.
  InterfaceFont->name = platform::screen::HasFontFamily("メイリオ") ? "メイリオ" : "Ms UI Gothic";
  InterfaceFont->size = 9;
  InterfaceFont->color = platform::kClBlack;
  InterfaceFont->style = 0;
  platform::screen::SetIconFont(*InterfaceFont);
  platform::screen::SetMenuFont(*InterfaceFont);
  platform::screen::SetHintFont(*InterfaceFont);
}

void Finalize() {
  FontList.reset();
  InterfaceFont.reset();
}

}  // namespace Fonts
