/*
 * Checks the DateNames tables of Japanese and English calendar words, order included, then a few
 * entries and byte spellings, and last that Finalize leaves the tables holding empty views. The
 * tests share these tables, so the one that empties them has to put them back.
 */
#include "DateNames.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

#include "TestSupport.h"

namespace {

using testing_support::Cp932;
using testing_support::ExpectTable;
using testing_support::Restore;

TEST(DateNames, Tables) {
  ExpectTable(
      DateNames::EraNames,
      {"天正", "文祿", "慶長", "元和", "寛永", "正保", "慶安", "承應", "明暦", "萬治", "寛文",
       "延寶", "天和", "貞享", "元禄", "寶永", "正徳", "亨保", "元文", "寛保", "延享", "寛延",
       "寶暦", "明和", "安永", "天明", "寛政", "享和", "文化", "文政", "天保", "弘化", "嘉永",
       "安政", "萬延", "文久", "元治", "慶應", "明治", "明治", "大正", "昭和", "平成"});
  // Three runs of twelve: kanji names from 0, kana from 12, English from 24, so May is at 24 + 4 =
  // 28.
  ExpectTable(DateNames::MonthNames,
              {"睦月",     "如月",     "弥生",      "卯月",       "皐月",     "水無月",
               "文月",     "葉月",     "長月",      "神無月",     "霜月",     "師走",
               "むつき",   "きさらぎ", "やよい",    "うげつ",     "さつき",   "みなづき",
               "ふみづき", "はづき",   "ながつき",  "かんなづき", "しもつき", "しわす",
               "January",  "February", "March",     "April",      "May",      "June",
               "July",     "August",   "September", "October",    "November", "December"});
  ExpectTable(DateNames::WeekDayNames, {"日", "月", "火", "水", "木", "金", "土"});
  ExpectTable(DateNames::WeekDayNamesEnglish,
              {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
  ExpectTable(DateNames::LeapMonthMarks, {"", "閏"});
  ExpectTable(DateNames::RokuyoNames, {"先勝", "友引", "先負", "仏滅", "大安", "赤口"});
  // Starts with the first term of January and goes on two to a month, so June has 10 and 11, 芒種
  // and 夏至.
  ExpectTable(DateNames::SolarTermNames,
              {"小寒", "大寒", "立春", "雨水", "啓蟄", "春分", "清明", "穀雨",
               "立夏", "小満", "芒種", "夏至", "小暑", "大暑", "立秋", "処暑",
               "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"});
  // The cycle is turned by one: it begins with 亥, by tradition the last, which puts 子 at 1.
  // BranchReadings keeps the same order.
  ExpectTable(DateNames::BranchNames,
              {"亥", "子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌"});
  ExpectTable(DateNames::BranchReadings, {"い", "ね", "うし", "とら", "う", "たつ", "み", "うま",
                                          "ひつじ", "さる", "とり", "いぬ"});
  ExpectTable(DateNames::StarSignNames, {"山羊", "水瓶", "魚", "牡羊", "牡牛", "双子", "蟹", "獅子",
                                         "乙女", "天秤", "蠍", "射手"});
  // By wedding custom index 0 is the first year and 水晶, at 14, the fifteenth. The next table runs
  // from the twentieth in steps of five: 金, at 6, is 20 + 5 * 6 = 50.
  ExpectTable(DateNames::AnniversaryNames, {"紙", "綿", "革", "花", "木", "鉄", "銅", "青銅",
                                            "陶器", "錫", "鋼鉄", "絹", "レース", "象牙", "水晶"});
  ExpectTable(DateNames::LaterAnniversaryNames, {"磁器", "銀", "真珠", "さんご", "ルビー",
                                                 "サファイア", "金", "エメラルド", "ダイヤモンド"});
}

TEST(DateNames, EdgeEntries) {
  EXPECT_TRUE(DateNames::LeapMonthMarks[0].empty());
  // Spelled as bytes, so this check does not lean on the Cp932 helper.
  EXPECT_EQ(DateNames::LeapMonthMarks[1], "\x89\x5B");  // 閏
  EXPECT_EQ(DateNames::EraNames[38], Cp932("明治"));
  EXPECT_EQ(DateNames::EraNames[39], Cp932("明治"));
  // The set compares text, not addresses, so the two 明治 merge and 43 entries give 42.
  EXPECT_EQ(
      std::set<std::string_view>(DateNames::EraNames.begin(), DateNames::EraNames.end()).size(),
      42u);
  EXPECT_EQ(DateNames::BranchNames[1], Cp932("子"));
  EXPECT_EQ(DateNames::StarSignNames[3], Cp932("牡羊"));
  // Old forms are kept: 祿, not 禄.
  EXPECT_EQ(DateNames::EraNames[1], "\x95\xB6\xE2\x52");
}

TEST(DateNames, FinalizeReleasesEveryTable) {
  using namespace DateNames;
  // The guards must come before Finalize, or they would save tables already emptied.
  Restore saved_EraNames(EraNames);
  Restore saved_MonthNames(MonthNames);
  Restore saved_WeekDayNames(WeekDayNames);
  Restore saved_WeekDayNamesEnglish(WeekDayNamesEnglish);
  Restore saved_LeapMonthMarks(LeapMonthMarks);
  Restore saved_RokuyoNames(RokuyoNames);
  Restore saved_SolarTermNames(SolarTermNames);
  Restore saved_BranchNames(BranchNames);
  Restore saved_BranchReadings(BranchReadings);
  Restore saved_StarSignNames(StarSignNames);
  Restore saved_AnniversaryNames(AnniversaryNames);
  Restore saved_LaterAnniversaryNames(LaterAnniversaryNames);
  DateNames::Finalize();
  // Spans let tables of different lengths share one array and view the live entries, not copies. A
  // new table needs an entry here and a Restore above.
  const std::span<const std::string_view> tables[] = {
      EraNames,       MonthNames,    WeekDayNames,     WeekDayNamesEnglish,
      LeapMonthMarks, RokuyoNames,   SolarTermNames,   BranchNames,
      BranchReadings, StarSignNames, AnniversaryNames, LaterAnniversaryNames,
  };
  for (auto table : tables) {
    for (std::string_view entry : table) EXPECT_TRUE(entry.empty());
  }
}

}  // namespace
