#include "DateNames.h"

#include <span>

namespace DateNames {

using namespace std::string_view_literals;

constinit std::array<std::string_view, 43> EraNames = {
    "\x93\x56\x90\xB3"sv,  // 天正
    "\x95\xB6\xE2\x52"sv,  // 文祿
    "\x8C\x63\x92\xB7"sv,  // 慶長
    "\x8C\xB3\x98\x61"sv,  // 元和
    "\x8A\xB0\x89\x69"sv,  // 寛永
    "\x90\xB3\x95\xDB"sv,  // 正保
    "\x8C\x63\x88\xC0"sv,  // 慶安
    "\x8F\xB3\x9C\xE4"sv,  // 承應
    "\x96\xBE\x97\xEF"sv,  // 明暦
    "\xE4\xDD\x8E\xA1"sv,  // 萬治
    "\x8A\xB0\x95\xB6"sv,  // 寛文
    "\x89\x84\x9B\x8F"sv,  // 延寶
    "\x93\x56\x98\x61"sv,  // 天和
    "\x92\xE5\x8B\x9D"sv,  // 貞享
    "\x8C\xB3\x98\x5C"sv,  // 元禄
    "\x9B\x8F\x89\x69"sv,  // 寶永
    "\x90\xB3\x93\xBF"sv,  // 正徳
    "\x8B\x9C\x95\xDB"sv,  // 亨保
    "\x8C\xB3\x95\xB6"sv,  // 元文
    "\x8A\xB0\x95\xDB"sv,  // 寛保
    "\x89\x84\x8B\x9D"sv,  // 延享
    "\x8A\xB0\x89\x84"sv,  // 寛延
    "\x9B\x8F\x97\xEF"sv,  // 寶暦
    "\x96\xBE\x98\x61"sv,  // 明和
    "\x88\xC0\x89\x69"sv,  // 安永
    "\x93\x56\x96\xBE"sv,  // 天明
    "\x8A\xB0\x90\xAD"sv,  // 寛政
    "\x8B\x9D\x98\x61"sv,  // 享和
    "\x95\xB6\x89\xBB"sv,  // 文化
    "\x95\xB6\x90\xAD"sv,  // 文政
    "\x93\x56\x95\xDB"sv,  // 天保
    "\x8D\x4F\x89\xBB"sv,  // 弘化
    "\x89\xC3\x89\x69"sv,  // 嘉永
    "\x88\xC0\x90\xAD"sv,  // 安政
    "\xE4\xDD\x89\x84"sv,  // 萬延
    "\x95\xB6\x8B\x76"sv,  // 文久
    "\x8C\xB3\x8E\xA1"sv,  // 元治
    "\x8C\x63\x9C\xE4"sv,  // 慶應
    "\x96\xBE\x8E\xA1"sv,  // 明治
    "\x96\xBE\x8E\xA1"sv,  // 明治
    "\x91\xE5\x90\xB3"sv,  // 大正
    "\x8F\xBA\x98\x61"sv,  // 昭和
    "\x95\xBD\x90\xAC"sv,  // 平成
};

constinit std::array<std::string_view, 36> MonthNames = {
    "\x96\x72\x8C\x8E"sv,                          // 睦月
    "\x94\x40\x8C\x8E"sv,                          // 如月
    "\x96\xED\x90\xB6"sv,                          // 弥生
    "\x89\x4B\x8C\x8E"sv,                          // 卯月
    "\x8E\x48\x8C\x8E"sv,                          // 皐月
    "\x90\x85\x96\xB3\x8C\x8E"sv,                  // 水無月
    "\x95\xB6\x8C\x8E"sv,                          // 文月
    "\x97\x74\x8C\x8E"sv,                          // 葉月
    "\x92\xB7\x8C\x8E"sv,                          // 長月
    "\x90\x5F\x96\xB3\x8C\x8E"sv,                  // 神無月
    "\x91\x9A\x8C\x8E"sv,                          // 霜月
    "\x8E\x74\x91\x96"sv,                          // 師走
    "\x82\xDE\x82\xC2\x82\xAB"sv,                  // むつき
    "\x82\xAB\x82\xB3\x82\xE7\x82\xAC"sv,          // きさらぎ
    "\x82\xE2\x82\xE6\x82\xA2"sv,                  // やよい
    "\x82\xA4\x82\xB0\x82\xC2"sv,                  // うげつ
    "\x82\xB3\x82\xC2\x82\xAB"sv,                  // さつき
    "\x82\xDD\x82\xC8\x82\xC3\x82\xAB"sv,          // みなづき
    "\x82\xD3\x82\xDD\x82\xC3\x82\xAB"sv,          // ふみづき
    "\x82\xCD\x82\xC3\x82\xAB"sv,                  // はづき
    "\x82\xC8\x82\xAA\x82\xC2\x82\xAB"sv,          // ながつき
    "\x82\xA9\x82\xF1\x82\xC8\x82\xC3\x82\xAB"sv,  // かんなづき
    "\x82\xB5\x82\xE0\x82\xC2\x82\xAB"sv,          // しもつき
    "\x82\xB5\x82\xED\x82\xB7"sv,                  // しわす
    "January"sv,
    "February"sv,
    "March"sv,
    "April"sv,
    "May"sv,
    "June"sv,
    "July"sv,
    "August"sv,
    "September"sv,
    "October"sv,
    "November"sv,
    "December"sv,
};

constinit std::array<std::string_view, 7> WeekDayNames = {
    "\x93\xFA"sv,  // 日
    "\x8C\x8E"sv,  // 月
    "\x89\xCE"sv,  // 火
    "\x90\x85"sv,  // 水
    "\x96\xD8"sv,  // 木
    "\x8B\xE0"sv,  // 金
    "\x93\x79"sv,  // 土
};

constinit std::array<std::string_view, 7> WeekDayNamesEnglish = {
    "Sunday"sv, "Monday"sv, "Tuesday"sv, "Wednesday"sv, "Thursday"sv, "Friday"sv, "Saturday"sv,
};

constinit std::array<std::string_view, 2> LeapMonthMarks = {
    ""sv,          // (empty)
    "\x89\x5B"sv,  // 閏
};

constinit std::array<std::string_view, 6> RokuyoNames = {
    "\x90\xE6\x8F\x9F"sv,  // 先勝
    "\x97\x46\x88\xF8"sv,  // 友引
    "\x90\xE6\x95\x89"sv,  // 先負
    "\x95\xA7\x96\xC5"sv,  // 仏滅
    "\x91\xE5\x88\xC0"sv,  // 大安
    "\x90\xD4\x8C\xFB"sv,  // 赤口
};

constinit std::array<std::string_view, 24> SolarTermNames = {
    "\x8F\xAC\x8A\xA6"sv,  // 小寒
    "\x91\xE5\x8A\xA6"sv,  // 大寒
    "\x97\xA7\x8F\x74"sv,  // 立春
    "\x89\x4A\x90\x85"sv,  // 雨水
    "\x8C\x5B\xE5\xAD"sv,  // 啓蟄
    "\x8F\x74\x95\xAA"sv,  // 春分
    "\x90\xB4\x96\xBE"sv,  // 清明
    "\x8D\x92\x89\x4A"sv,  // 穀雨
    "\x97\xA7\x89\xC4"sv,  // 立夏
    "\x8F\xAC\x96\x9E"sv,  // 小満
    "\xE4\x8A\x8E\xED"sv,  // 芒種
    "\x89\xC4\x8E\x8A"sv,  // 夏至
    "\x8F\xAC\x8F\x8B"sv,  // 小暑
    "\x91\xE5\x8F\x8B"sv,  // 大暑
    "\x97\xA7\x8F\x48"sv,  // 立秋
    "\x8F\x88\x8F\x8B"sv,  // 処暑
    "\x94\x92\x98\x49"sv,  // 白露
    "\x8F\x48\x95\xAA"sv,  // 秋分
    "\x8A\xA6\x98\x49"sv,  // 寒露
    "\x91\x9A\x8D\x7E"sv,  // 霜降
    "\x97\xA7\x93\x7E"sv,  // 立冬
    "\x8F\xAC\x90\xE1"sv,  // 小雪
    "\x91\xE5\x90\xE1"sv,  // 大雪
    "\x93\x7E\x8E\x8A"sv,  // 冬至
};

constinit std::array<std::string_view, 12> BranchNames = {
    "\x88\xE5"sv,  // 亥
    "\x8E\x71"sv,  // 子
    "\x89\x4E"sv,  // 丑
    "\x93\xD0"sv,  // 寅
    "\x89\x4B"sv,  // 卯
    "\x92\x43"sv,  // 辰
    "\x96\xA4"sv,  // 巳
    "\x8C\xDF"sv,  // 午
    "\x96\xA2"sv,  // 未
    "\x90\x5C"sv,  // 申
    "\x93\xD1"sv,  // 酉
    "\x9C\xFA"sv,  // 戌
};

constinit std::array<std::string_view, 12> BranchReadings = {
    "\x82\xA2"sv,                  // い
    "\x82\xCB"sv,                  // ね
    "\x82\xA4\x82\xB5"sv,          // うし
    "\x82\xC6\x82\xE7"sv,          // とら
    "\x82\xA4"sv,                  // う
    "\x82\xBD\x82\xC2"sv,          // たつ
    "\x82\xDD"sv,                  // み
    "\x82\xA4\x82\xDC"sv,          // うま
    "\x82\xD0\x82\xC2\x82\xB6"sv,  // ひつじ
    "\x82\xB3\x82\xE9"sv,          // さる
    "\x82\xC6\x82\xE8"sv,          // とり
    "\x82\xA2\x82\xCA"sv,          // いぬ
};

constinit std::array<std::string_view, 12> StarSignNames = {
    "\x8E\x52\x97\x72"sv,  // 山羊
    "\x90\x85\x95\x72"sv,  // 水瓶
    "\x8B\x9B"sv,          // 魚
    "\x89\xB2\x97\x72"sv,  // 牡羊
    "\x89\xB2\x8B\x8D"sv,  // 牡牛
    "\x91\x6F\x8E\x71"sv,  // 双子
    "\x8A\x49"sv,          // 蟹
    "\x8E\x82\x8E\x71"sv,  // 獅子
    "\x89\xB3\x8F\x97"sv,  // 乙女
    "\x93\x56\x94\x89"sv,  // 天秤
    "\xE5\xB6"sv,          // 蠍
    "\x8E\xCB\x8E\xE8"sv,  // 射手
};

constinit std::array<std::string_view, 15> AnniversaryNames = {
    "\x8E\x86"sv,                  // 紙
    "\x96\xC8"sv,                  // 綿
    "\x8A\x76"sv,                  // 革
    "\x89\xD4"sv,                  // 花
    "\x96\xD8"sv,                  // 木
    "\x93\x53"sv,                  // 鉄
    "\x93\xBA"sv,                  // 銅
    "\x90\xC2\x93\xBA"sv,          // 青銅
    "\x93\xA9\x8A\xED"sv,          // 陶器
    "\x8E\xE0"sv,                  // 錫
    "\x8D\x7C\x93\x53"sv,          // 鋼鉄
    "\x8C\xA6"sv,                  // 絹
    "\x83\x8C\x81\x5B\x83\x58"sv,  // レース
    "\x8F\xDB\x89\xE5"sv,          // 象牙
    "\x90\x85\x8F\xBB"sv,          // 水晶
};

constinit std::array<std::string_view, 9> LaterAnniversaryNames = {
    "\x8E\xA5\x8A\xED"sv,                                  // 磁器
    "\x8B\xE2"sv,                                          // 銀
    "\x90\x5E\x8E\xEC"sv,                                  // 真珠
    "\x82\xB3\x82\xF1\x82\xB2"sv,                          // さんご
    "\x83\x8B\x83\x72\x81\x5B"sv,                          // ルビー
    "\x83\x54\x83\x74\x83\x40\x83\x43\x83\x41"sv,          // サファイア
    "\x8B\xE0"sv,                                          // 金
    "\x83\x47\x83\x81\x83\x89\x83\x8B\x83\x68"sv,          // エメラルド
    "\x83\x5F\x83\x43\x83\x84\x83\x82\x83\x93\x83\x68"sv,  // ダイヤモンド
};

void Finalize() {
  const std::span<std::string_view> tables[] = {
      EraNames,       MonthNames,    WeekDayNames,     WeekDayNamesEnglish,
      LeapMonthMarks, RokuyoNames,   SolarTermNames,   BranchNames,
      BranchReadings, StarSignNames, AnniversaryNames, LaterAnniversaryNames,
  };
  for (std::span<std::string_view> table : tables) {
    for (std::string_view& entry : table) entry = {};
  }
}

}  // namespace DateNames
