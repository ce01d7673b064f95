/*
 * Sets up five two-entry word tables as compile-time constants, so they are ready before any
 * dynamic initializer runs, and blanks them on shutdown.
 */
#include "TimeNames.h"

namespace TimeNames {

using namespace std::string_view_literals;

// Each word table stands twice in the program, made from one source.
constexpr std::array<std::string_view, 2> kAmPmEnglish = {
    "am"sv,
    "pm"sv,
};

constexpr std::array<std::string_view, 2> kAmPmJapanese = {
    "\x8C\xDF\x91\x4F"sv,  // 午前
    "\x8C\xDF\x8C\xE3"sv,  // 午後
};

constinit std::array<std::string_view, 2> AmPmEnglish = kAmPmEnglish;
constinit std::array<std::string_view, 2> AmPmJapanese = kAmPmJapanese;

constinit std::array<std::string_view, 2> DashMarks = {
    "-"sv,
    "\x81\x60"sv,  // ～
};

constinit std::array<std::string_view, 2> AmPmEnglish2 = kAmPmEnglish;
constinit std::array<std::string_view, 2> AmPmJapanese2 = kAmPmJapanese;

void Finalize() {
  // Only the views are emptied: the literals behind them have static storage, so a view copied out
  // earlier stays valid.
  for (auto* table : {&AmPmEnglish, &AmPmJapanese, &DashMarks, &AmPmEnglish2, &AmPmJapanese2}) {
    table->fill({});
  }
}

}  // namespace TimeNames
