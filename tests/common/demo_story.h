// The demo story's pages as the page text reads them (the hero's name through its define).
#pragma once

#include <string>
#include <vector>

// From its first scene to its choice: the question the choice asks is the last.
inline const std::vector<std::string>& DemoOpeningPages() {
    static const std::vector<std::string> pages = {"放課後、急に雨が降り出した。",
                                                   "昇降口＜しょうこうぐち＞で立ち尽くしていると、誰かが隣に並んだ。",
                                                   "「傘、忘れたの？」",
                                                   "「あっ、＜湊＠名＞くん！　栞ちゃんも、まだ残ってたんだ」",
                                                   "「わたしは海斗の傘に入れてもらうから。じゃあね！」",
                                                   "どうする？"};
    return pages;
}

// A scene of the gallery (the event table's rows, in their order): its label, the letter
// of its tab, and its pages from the first to the last, after which a replay returns to
// the gallery.
struct DemoScene {
    std::string label;
    char letter;
    std::vector<std::string> pages;
};

inline const std::vector<DemoScene>& DemoScenes() {
    static const std::vector<DemoScene> scenes = {
        {"start.share",
         'K',
         {"栞は少し驚いて、それから笑った。", "一本の傘に、≪二人で≫入る。",
          "遠くで雷が鳴った。栞の肩が、小さく跳ねる。", "「……びっくりした。＜湊＠名＞くん、笑わないでよ」"}},
        {"start.run",
         'T',
         {"雨の中へ走り出す。背中に声が届いた。", "「栞さん、また明日！」",
          "「おい＜湊＠名＞、傘も差さずにどこ行くんだよ！」", "「……ったく。風邪ひくなよ」"}},
        {"start.clear_sky", 'H', {"雨上がりの空に、薄く虹がかかっていた。", "「また明日ね」"}},
    };
    return scenes;
}

// The pages of the scene at label (none for a label that is no scene).
inline std::vector<std::string> DemoScenePages(const std::string& label) {
    for (const DemoScene& scene : DemoScenes())
        if (scene.label == label) return scene.pages;
    return {};
}
