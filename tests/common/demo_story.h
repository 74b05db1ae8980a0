// The demo story's pages from its first scene to its choice, as the page text reads them
// (the hero's name through its define): the question the choice asks is the last.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& DemoOpeningPages() {
    static const std::vector<std::string> pages = {"放課後、急に雨が降り出した。",
                                                   "昇降口＜しょうこうぐち＞で立ち尽くしていると、誰かが隣に並んだ。",
                                                   "「傘、忘れたの？」",
                                                   "「あっ、＜湊＠名＞くん！　栞ちゃんも、まだ残ってたんだ」",
                                                   "「わたしは海斗の傘に入れてもらうから。じゃあね！」",
                                                   "どうする？"};
    return pages;
}
