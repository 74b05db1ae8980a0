// The page control record, the automatic advance delay and the music of a page.
#include "director_fixture.h"
#include "tests/common/unconfined_names.h"

using namespace directortest;

namespace {

class PageControlTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        OpenDirector();
    }
    // The record for a page with the flag (null: no flag item) and auto play on or off.
    QLibScDirector::PageControl Eval(const char* flag, bool autoPlay = false) {
        ref_ptr<IQCDBNode> page = CreateCDBNode();
        if (flag) page->CreateString("page_setting/page_skip/pageflag")->Set(flag);
        player->system->CreateLong("avg/auto_play/state")->Set(autoPlay ? 1 : 0);
        director->EvalPageFlags(page.Get());
        return director->GetPageControl();
    }
};

struct FlagRow {
    const char* flag;
    bool autoPlay;
    int fastForward, skipLimit, autoAdvance, waitTime, closesText, userAdvance;
};

}  // namespace

TEST_F(PageControlTest, PageFlagTable) {
    const FlagRow rows[] = {
        {nullptr, false, 1, 6, 0, 0, 1, 1},
        {nullptr, true, 1, 6, 1, 0, 1, 1},
        {"page", false, 1, 6, 0, 0, 1, 1},
        {"page,2500", false, 1, 6, 0, 2500, 1, 1},
        {"page,2500", true, 1, 6, 0, 2500, 1, 1},  // an explicit time keeps autoAdvance off
        {"PAGE,Auto", false, 1, 6, 1, 0, 1, 1},
        {"s", false, 1, 1, 0, 0, 1, 1},
        {"stop,300", false, 1, 1, 0, 300, 1, 1},
        {"wait", false, 0, 0, 0, 700, 1, 0},
        {"wait", true, 0, 0, 0, 700, 1, 0},  // auto play does not change a wait page
        {"w,1500", false, 0, 0, 0, 1500, 1, 0},
        {"wait,auto", false, 0, 0, 1, 0, 1, 0},
        {"PAUSE,false,auto", false, 0, 1, 1, 0, 0, 1},
        {"p", false, 1, 6, 0, 0, 0, 1},
        {"p,x,800", false, 1, 6, 0, 800, 0, 1},
        {"auto", false, 0, 0, 1, 0, 1, 0},
        {"a,true", false, 1, 6, 1, 0, 1, 0},
        {"a,TRUE", true, 1, 6, 1, 0, 1, 0},
        {"page,,auto", false, 1, 6, 0, 0, 1, 1},  // splitting stops at the empty item
        {" page,auto", false, 1, 6, 0, 0, 1, 1},  // a leading blank matches no keyword
        {"page, 42", false, 1, 6, 0, 42, 1, 1},
        {"page,-1", false, 1, 6, 0, 0, 1, 1},  // a negative time is no time
        {"page,-1", true, 1, 6, 1, 0, 1, 1},
        {"unknown,5", false, 1, 6, 0, 0, 1, 1},
        // A page only its time can end never waits for ever.
        {"wait,0", false, 0, 0, 0, 700, 1, 0},
        {"wait,-1", false, 0, 0, 0, 700, 1, 0},
    };
    for (const FlagRow& r : rows) {
        const auto pc = Eval(r.flag, r.autoPlay);
        const std::string what = std::string(r.flag ? r.flag : "(none)") + (r.autoPlay ? " +auto" : "");
        EXPECT_EQ(pc.fastForward, r.fastForward) << what;
        EXPECT_EQ(pc.skipLimit, r.skipLimit) << what;
        EXPECT_EQ(pc.autoAdvance, r.autoAdvance) << what;
        EXPECT_EQ(pc.waitTime, r.waitTime) << what;
        EXPECT_EQ(pc.closesText, r.closesText) << what;
        EXPECT_EQ(pc.userAdvance, r.userAdvance) << what;
    }
}

TEST_F(PageControlTest, LongAndManyItems) {
    // Items of any length are read whole.
    const std::string longItem(5000, 'x');
    auto pc = Eval(("page," + longItem).c_str());
    EXPECT_EQ(pc.waitTime, 0);
    pc = Eval(("page," + std::string(300, '7')).c_str());  // overflows: no crash
    (void)pc;
    // Eleven items: the last is read up to the first blank.
    pc = Eval("p,a,b,c,d,e,f,g,h,i,j k");
    EXPECT_EQ(pc.closesText, 0);
    pc = Eval(",page");
    EXPECT_EQ(pc.closesText, 1);
    // A page flag that is not text is ignored.
    ref_ptr<IQCDBNode> page = CreateCDBNode();
    page->CreateLong("page_setting/page_skip/pageflag")->Set(5);
    director->EvalPageFlags(page.Get());
    EXPECT_EQ(director->GetPageControl().skipLimit, 6);
}

TEST_F(PageControlTest, ReadOnlySkipAndEffectiveMode) {
    player->config->CreateString("control/message_skip")->Set("readonly");
    ref_ptr<IQCDBNode> page = CreateCDBNode();
    page->CreateString("page_setting/page_skip/pageflag")->Set("page");
    director->EvalPageFlags(page.Get());
    EXPECT_EQ(director->GetPageControl().skipLimit, 2);
    page->CreateString("page_setting/page_skip/pageflag")->Set("s");
    director->EvalPageFlags(page.Get());
    EXPECT_EQ(director->GetPageControl().skipLimit, 1);
    page->CreateLong("page_setting/page_skip/readflag")->Set(1);
    page->CreateString("page_setting/page_skip/pageflag")->Set("page");
    director->EvalPageFlags(page.Get());
    EXPECT_EQ(director->GetPageControl().skipLimit, 6);

    player->skipMode = 3;
    EXPECT_EQ(director->GetEffectiveSkipMode(), 3);
    page->CreateString("page_setting/page_skip/pageflag")->Set("s");
    director->EvalPageFlags(page.Get());
    EXPECT_EQ(director->GetEffectiveSkipMode(), 1);
    player->skipMode = 0;
    EXPECT_EQ(director->GetEffectiveSkipMode(), 0);

    // A changed configuration recomputes the record of the current page.
    player->page->CreateString("page_setting/page_skip/pageflag")->Set("wait");
    director->OnConfigChanged();
    EXPECT_EQ(director->GetPageControl().userAdvance, 0);
}

TEST_F(PageControlTest, AutoPlayDelay) {
    struct Row {
        int speed;
        const char* text;
        int expected;
    };
    const Row rows[] = {
        {0, "", 1700},
        {0, "abc", 1700 + 3 * 90},
        {5, "\x82\xA0", 3200 + 120},        // a kana
        {9, "\x82\xA0", 3200 + 120},        // clamped to 5
        {-20, "", 200},                     // clamped to -5
        {0, "\x81\x40", 1700 + 50},         // below 0x824F
        {0, "\x82\x50", 1700 + 40},         // a full-width digit
        {0, "\x93\x9E", 1700 + 140},        // from 0x939E on
        {2, "a\x88\x9F", 2300 + 110 + 90},  // one of each
    };
    for (const Row& r : rows) {
        player->config->CreateLong("control/autoplay_speed")->Set(r.speed);
        EXPECT_EQ(director->AutoPlayDelay(r.text), r.expected) << r.speed << " " << r.text;
    }
}

namespace {

class PageMusicTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        QLibIfSingleton<IQMusicMng>::Set(IQMusicMng::IID, music.Get());
        OpenDirector();
        IQCDBNode* t = player->table.Get();
        t->CreateString("music/3/filename")->Set("theme.ogg");
        t->CreateLong("music/3/start_pos")->Set(1000);
        t->CreateString("music/4/filename")->Set("loop.ogg");
        t->CreateLong("music/4/loop")->Set(1);
        t->CreateLong("music/4/looppos")->Set(44100);
        t->CreateString("music/5/filename")->Set("auto.ogg");
        t->CreateLong("music/5/loop")->Set(1);
        t->CreateLong("music/5/loopposauto")->Set(1);
        t->CreateLong("music/5/looppos")->Set(44100);
        t->CreateString("music/6/filename")->Set("../../etc/passwd");
    }
    void TearDown() override {
        DirectorFixture::TearDown();
        QLibIfSingleton<IQMusicMng>::Set(IQMusicMng::IID, nullptr);
    }
    ref_ptr<IQCDBNode> Page(int no, int volume = 0) {
        ref_ptr<IQCDBNode> p = CreateCDBNode();
        p->CreateLong("music/no")->Set(no);
        p->CreateLong("music/volume")->Set(volume);
        p->CreateLong("page_setting/music_fade/fadein_time")->Set(100);
        p->CreateLong("page_setting/music_fade/fadeout_time")->Set(200);
        p->CreateLong("page_setting/music_fade/volchange_time")->Set(300);
        return p;
    }
    std::string Take() {
        std::string s;
        for (auto& c : music->calls) s += c + ";";
        music->calls.clear();
        return s;
    }
    ref_ptr<RecordingMusic> music{new RecordingMusic};
};

}  // namespace

TEST_F(PageMusicTest, CompareContinueChange) {
    // The first page without music stops whatever plays.
    director->PlayPageMusic(Page(0).Get(), nullptr);
    EXPECT_EQ(Take(), "stop 200;");
    director->PlayPageMusic(Page(0).Get(), Page(0).Get());
    EXPECT_EQ(Take(), "");
    director->PlayPageMusic(Page(0).Get(), Page(3).Get());
    EXPECT_EQ(Take(), "stop 200;");

    // A new number starts the table's file; the ramp takes the page's volume.
    director->PlayPageMusic(Page(3, -500).Get(), nullptr);
    EXPECT_EQ(Take(), "play music/theme.ogg loop=0 in=100 out=200 start=1000 looppos=-1;");
    Step();
    EXPECT_EQ(music->fadeVolume, -500);
    auto from = Page(3);
    from->CreateLong("music/from")->Set(77);
    director->PlayPageMusic(from.Get(), Page(4).Get());
    EXPECT_EQ(Take(), "play music/theme.ogg loop=0 in=100 out=200 start=77 looppos=-1;");

    director->PlayPageMusic(Page(4).Get(), Page(3).Get());
    EXPECT_EQ(Take(), "play music/loop.ogg loop=1 in=100 out=200 start=0 looppos=44100;");
    director->PlayPageMusic(Page(5).Get(), Page(4).Get());
    EXPECT_EQ(Take(), "play music/auto.ogg loop=1 in=100 out=200 start=0 looppos=-1;");

    // The same number continues; another volume ramps over the page's time.
    director->PlayPageMusic(Page(5, 0).Get(), Page(5, 0).Get());
    EXPECT_EQ(Take(), "");
    director->PlayPageMusic(Page(5, -1000).Get(), Page(5, 0).Get());
    EXPECT_EQ(Take(), "");
    Step(1);
    EXPECT_LT(music->fadeVolume, 0);
    EXPECT_GT(music->fadeVolume, -1000);
    Step(30);
    EXPECT_EQ(music->fadeVolume, -1000);

    // A number the table does not hold stops the music; so does a name that would
    // leave the music folder (reported).
    director->PlayPageMusic(Page(9).Get(), Page(5).Get());
    EXPECT_EQ(Take(), "stop 200;");
    director->PlayPageMusic(Page(6).Get(), Page(5).Get());
    EXPECT_EQ(Take(), "stop 200;");
    EXPECT_EQ(player->errors.size(), 1u);
    for (const std::string& bad : qlibtest::UnconfinedDataNames()) {
        player->table->CreateString("music/6/filename")->Set(bad.c_str());
        player->errors.clear();
        director->PlayPageMusic(Page(6).Get(), Page(5).Get());
        EXPECT_EQ(Take(), "stop 200;") << bad;
        EXPECT_EQ(player->errors.size(), 1u) << bad;
    }
}
