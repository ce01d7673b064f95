#include "TimeNames.h"

namespace TimeNames {

using namespace std::string_view_literals;

constinit std::array<std::string_view, 2> AmPmEnglish = {
    "am"sv,
    "pm"sv,
};

constinit std::array<std::string_view, 2> AmPmJapanese = {
    "\x8C\xDF\x91\x4F"sv,  // 午前
    "\x8C\xDF\x8C\xE3"sv,  // 午後
};

constinit std::array<std::string_view, 2> DashMarks = {
    "-"sv,
    "\x81\x60"sv,  // ～
};

constinit std::array<std::string_view, 2> AmPmEnglish2 = {
    "am"sv,
    "pm"sv,
};

constinit std::array<std::string_view, 2> AmPmJapanese2 = {
    "\x8C\xDF\x91\x4F"sv,  // 午前
    "\x8C\xDF\x8C\xE3"sv,  // 午後
};

void Finalize() {
  for (auto* table : {&AmPmEnglish, &AmPmJapanese, &DashMarks, &AmPmEnglish2, &AmPmJapanese2}) {
    table->fill({});
  }
}

}  // namespace TimeNames
