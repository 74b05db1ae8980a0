// Layout and reveal of a text sprite's queue.
#include <algorithm>
#include <string>

#include "core/diagnostics.h"
#include "platform/glyphs.h"
#include "platform/text_wrap.h"
#include "sprite/text_sprite.h"

namespace {

namespace PathBreak = platform::PathBreak;

bool IsRunEnd(const TextCharEntry& e) {
    return (e.kind & TextChar::LineBreak) || e.code == ' ' || e.code == '\t' || e.code == 0x8140;  // 0x8140: "　"
}

// Per entry: what a file path asks of the line break before it (PathBreak bits), and
// whether it goes on with a word or a number, by the rules the window's boxes break by;
// readings (ruby) take no part in either.
TextBreakMarks FindBreakMarks(const std::deque<TextCharEntry>& entries) {
    std::u32string text;
    std::vector<size_t> from;  // the entry of each character of text
    for (size_t i = 0; i < entries.size(); ++i) {
        const TextCharEntry& e = entries[i];
        if (e.kind & TextChar::Ruby) continue;
        // A line break stays in the text as a newline, so that what stands before it and after it
        // is not joined.
        const uint32_t code = (e.kind & TextChar::LineBreak) ? '\n' : platform::Cp932CodeToUnicode(uint16_t(e.code));
        // A code without a Unicode counterpart still yields one character, which keeps text and
        // from the same length.
        text.push_back(code ? char32_t(code) : U'\uFFFD');
        from.push_back(i);
    }
    const std::vector<uint8_t> paths = platform::FindPathBreaks(text);
    const std::vector<bool> words = platform::FindWordHolds(text);
    // Ruby entries keep the zero and false set here, as the loop below writes only through from.
    TextBreakMarks marks{std::vector<uint8_t>(entries.size(), 0), std::vector<bool>(entries.size(), false)};
    for (size_t k = 0; k < text.size(); ++k) {
        marks.paths[from[k]] = paths[k];
        marks.words[from[k]] = words[k];
    }
    return marks;
}

// Whether a line that ends before entry end ends in a path, or in the spaces after one.
bool EndsInPath(const std::deque<TextCharEntry>& entries, const std::vector<uint8_t>& marks, size_t end) {
    // Walks back over spaces and readings to the last other character, whose mark decides. After a
    // path followed by two spaces, both spaces are skipped and the path's last character answers.
    // A hard line break ends the search.
    for (size_t j = end; j-- > 0;) {
        if (marks[j] != 0) return true;
        if (!entries[j].IsBody() || IsRunEnd(entries[j])) {
            if (entries[j].kind & TextChar::LineBreak) return false;
            continue;
        }
        return false;
    }
    return false;
}

}  // namespace

// Lays one reading character into the open ruby group. Pens count from the group's own start and
// leave the line's width alone: two characters of advance 8 get pens 0 and 8 and a group width of
// 16. PlaceEntries later centres the whole reading over its base.
void QLibTextSprite::LayRuby(TextCharEntry& c, size_t i, RubyGroupRecord*& open) {
    if (!open) return;
    if (!open->hasRuby || (c.kind & TextChar::RubyFirst)) open->firstRuby = i;
    open->hasRuby = true;
    const int32_t descent = c.metrics.cellHeight - c.metrics.ascent;
    open->rubyAscent = int16_t(std::max<int32_t>(open->rubyAscent, c.metrics.ascent));
    c.penX = open->rubyWidth;
    open->rubyHeight = int16_t(std::max<int32_t>(open->rubyHeight, open->rubyAscent + descent));
    open->rubyWidth = int16_t(open->rubyWidth + c.metrics.advance);
    open->lastRuby = i;
    if (c.kind & TextChar::RubyLast) open = nullptr;
    // The line's range must cover the readings as well, since Layout moves down and marks as laid
    // out only the entries within it.
    m_lines.back().last = i;
}

// Appends a body character to the current line. The caller passes the new width because it differs
// after a wrap, where only the character's own advance counts.
void QLibTextSprite::AddToLine(TextCharEntry& c, size_t i, int32_t newWidth, RubyGroupRecord*& open) {
    TextLineRecord& line = m_lines.back();
    if (c.kind & TextChar::BaseFirst) {
        RubyGroupRecord& group = m_rubyGroups[i];
        // After a wrap the same entries are laid out again, so widths summed up the first time
        // must be cleared.
        group = RubyGroupRecord{};
        group.firstBase = i;
        open = &group;
    }
    if (open) {
        if (c.kind & TextChar::BaseLast) open->lastBase = i;
        if (c.kind & TextChar::Base) open->baseWidth = int16_t(open->baseWidth + c.metrics.advance);
    }
    const int32_t alignment = c.attrib ? c.attrib->alignment : TextAlign::Left;
    // Stored as 0 left, 1 centre, 2 right, the values AlignLine tests. The last character with a
    // valid alignment decides for the line.
    if (alignment >= TextAlign::Left && alignment <= TextAlign::Right) line.alignment = alignment - 1;
    line.last = i;
    c.penX = line.width;
    line.width = newWidth;
    line.ascent = std::max<int32_t>(line.ascent, c.metrics.ascent);
    // Adds this character's descent to the line's ascent so far: ascent 20 in a cell of 24, then
    // ascent 12 in a cell of 20, gives 20 + 8 = 28.
    line.height = std::max<int32_t>(line.height, line.ascent + (c.metrics.cellHeight - c.metrics.ascent));
    if (c.attrib) line.spacing = std::max(line.spacing, c.attrib->textFont.lineSpacing);
    // Counts body characters only; AlignLine divides the spare width by it.
    ++line.count;
}

// Fills lines greedily and, when one overflows, goes back to the last permitted break and lays out
// again from there. Returns false when the rules leave no usable break, so that Layout tries a
// looser pass. A missing width returns true with failed set, because no other pass could help.
bool QLibTextSprite::LayoutPass(BreakRules rules, const TextBreakMarks& marks, int32_t& width, bool* grow,
                                bool* failed) {
    const std::vector<uint8_t>& pathMarks = marks.paths;
    const bool breakRules = rules != BreakRules::None;
    const bool pathRules = rules == BreakRules::PathsAndClasses;
    const bool wordRules = breakRules && !marks.words.empty();
    const size_t n = m_entries.size();
    for (TextCharEntry& e : m_entries) {
        e.laidOut = 0;
        e.rect = RECT{};
    }
    m_lines.clear();
    m_rubyGroups.clear();
    m_lines.push_back(TextLineRecord{});
    size_t breakPoint = 0;
    uint32_t previousClass = 0;
    size_t lastWrap = SIZE_MAX;
    TextLineRecord saved;
    // The last place inside a word or a number where the classes would allow a break,
    // and the line before it: taken only for a word that does not fit a line, or one that
    // would leave its line less than half full.
    size_t wordBreak = SIZE_MAX;
    TextLineRecord wordSaved;
    RubyGroupRecord* open = nullptr;

    size_t i = 0;
    while (i < n) {
        TextCharEntry& c = m_entries[i];
        if (c.kind & TextChar::LineBreak) {
            // A line ended by a hard break is aligned but not justified.
            AlignLine(m_lines.back(), width, false);
            TextLineRecord line;
            // The break entry belongs to the line it opens, not to the one it ends.
            line.first = line.last = i;
            m_lines.push_back(line);
            breakPoint = i;
            previousClass = 0;
            ++i;
            continue;
        }
        if (c.kind & TextChar::Ruby) {
            LayRuby(c, i, open);
            ++i;
            continue;
        }

        const int32_t advance = c.metrics.advance;
        int32_t newWidth = m_lines.back().width + advance;
        // Inside a path its separators decide alone (a backslash is also the yen sign,
        // which may not end a line).
        const bool inPath = pathRules && (pathMarks[i] & (PathBreak::Hold | PathBreak::After));
        // A word or a number moves to the next line whole.
        const bool inWord = wordRules && !inPath && marks.words[i];
        // Looks at both sides of the gap: this character must be allowed to start a line and the
        // previous one to end it. Readings do not update previousClass, so body characters are
        // compared across them.
        const bool classesAllow =
            !(c.kind & TextChar::NotAtStart) && !(previousClass & (TextChar::NotAtEnd | TextChar::Tied));
        if (!breakRules || (inPath && (pathMarks[i] & PathBreak::After)) || (!inPath && !inWord && classesAllow)) {
            breakPoint = i;
            // Copied before the character is added, so restoring it gives the line exactly up to
            // the break.
            saved = m_lines.back();
        } else if (inWord && classesAllow) {
            wordBreak = i;
            wordSaved = m_lines.back();
        }
        // A line must stay narrower than the width: at width 100 with advances of 20, the fifth
        // character would reach 100 and wraps, leaving four.
        if (!m_noWrap && newWidth >= width) {
            if (width <= 0) {
                QLibErrorChannel().Printf("%s", "テキストスプライトの幅が設定されていません");
                *failed = true;
                return true;
            }
            // A character wider than the whole line stays on its own line.
            if (m_lines.back().count > 0) {
                // No break point inside this line, or the same one again.
                const bool stuck = breakPoint == m_lines.back().first || breakPoint == lastWrap || saved.count == 0;
                // The word this line ends in breaks inside where it does not fit a line,
                // or where it would leave its line less than half full.
                const bool inside = wordBreak != SIZE_MAX && wordBreak > breakPoint &&
                                    wordBreak > m_lines.back().first && wordBreak != lastWrap &&
                                    (stuck || saved.width * 2 < width);
                // With width 200 and a saved line of 80, 160 is below 200 and the word is split;
                // with a saved line of 120 it moves down whole.
                if (inside) {
                    breakPoint = wordBreak;
                    saved = wordSaved;
                    wordBreak = SIZE_MAX;
                }
                if (breakRules && breakPoint != i) {
                    // No break can satisfy the rules: the pass without them takes over.
                    if (stuck && !inside) return false;
                    // Drops what was added since the break. If entries 0 to 3 are on the line, 4
                    // overflows and 3 was the last break, the line shrinks to 0 to 2 and layout
                    // resumes at 3.
                    m_lines.back() = saved;
                    // A path broken at a separator (or a space) leaves its line short:
                    // spread out, it would no longer read as a path.
                    AlignLine(m_lines.back(), width, !(pathRules && EndsInPath(m_entries, pathMarks, breakPoint)));
                    m_entries[breakPoint].penX = 0;
                    // Remembered so that returning to the same break counts as stuck; otherwise
                    // the loop could repeat it forever.
                    lastWrap = breakPoint;
                    TextLineRecord line;
                    line.first = line.last = breakPoint;
                    m_lines.push_back(line);
                    previousClass = 0;
                    // A ruby group opens again when its first base character is laid out anew.
                    open = nullptr;
                    i = breakPoint;  // the entries from the break point are laid out again
                    continue;
                }
                // The current character itself may start a line, so nothing is taken back. Without
                // break rules every wrap comes this way.
                AlignLine(m_lines.back(), width, !(pathRules && EndsInPath(m_entries, pathMarks, i)));
                TextLineRecord line;
                line.first = line.last = i;
                m_lines.push_back(line);
                newWidth = advance;
            }
        } else if (m_noWrap && newWidth > width) {
            // Without wrapping the area widens instead; width is the caller's variable, so Layout
            // sees the new value.
            width = newWidth;
            *grow = true;
        }

        AddToLine(c, i, newWidth, open);
        previousClass = c.kind;
        ++i;
    }
    AlignLine(m_lines.back(), width, false);
    return true;
}

void QLibTextSprite::AlignLine(TextLineRecord& line, int32_t width, bool wrapped) {
    const int32_t rest = width - line.width;
    if (line.count <= 0 || m_entries.empty()) return;
    if (wrapped && m_justify) {
        // Shares the spare pixels out, the first r characters getting one more. With 10 to spare
        // and 4 characters, q and r are 2, the gaps are 3, 3, 2, 2 and the pens move by 0, 3, 6
        // and 8.
        const int32_t q = rest / line.count;
        const int32_t r = rest % line.count;
        int32_t sum = 0, k = 0;
        for (size_t j = line.first; j <= line.last && j < m_entries.size(); ++j) {
            TextCharEntry& e = m_entries[j];
            if (!e.IsBody()) continue;
            e.penX += sum;
            sum += k < r ? q + 1 : q;
            ++k;
        }
        return;
    }
    // With 30 pixels to spare, a centred line moves by 15 and a right-aligned one by 30. Readings
    // are left out because their pens count from the group.
    const int32_t offset = line.alignment == 1 ? rest / 2 : line.alignment == 2 ? rest : 0;
    if (offset == 0) return;
    for (size_t j = line.first; j <= line.last && j < m_entries.size(); ++j)
        if (m_entries[j].IsBody()) m_entries[j].penX += offset;
}

// Turns pens into rectangles and gives each character its reveal delay. Vertical positions are
// relative to the entry's own line; Layout adds the line's offset afterwards.
void QLibTextSprite::PlaceEntries() {
    const int32_t fade = m_current.fadeTime;
    const int32_t speed = m_current.textSpeed;
    // Runs on across lines, so the reveal goes through the text without starting over at each
    // line.
    int32_t running = 0;
    size_t groupFirst = SIZE_MAX;
    for (const TextLineRecord& line : m_lines) {
        for (size_t j = line.first; j <= line.last && j < m_entries.size(); ++j) {
            TextCharEntry& e = m_entries[j];
            if (!e.IsBody()) continue;
            e.rect.left = m_marginLeft + e.penX - e.cellOffsetX;
            e.rect.right = e.rect.left + e.metrics.advance;
            // Puts characters of different sizes on one baseline: a smaller ascent moves the cell
            // further down.
            e.rect.top = m_marginTop + line.ascent - e.metrics.leading - e.metrics.ascent;
            e.rect.bottom = e.rect.top + e.metrics.cellHeight;
            e.fadeTime = fade;
            e.textSpeed = speed;
            e.delay = running;
            if (fade == 0 && speed == 0) e.complete = 1;
            // Speed is time per 20 pixels: 50 ms with an advance of 24 delays the next character
            // by 60 ms. Characters already complete add nothing, so text appended later does not
            // wait for them.
            if (!e.complete) running += speed * e.metrics.advance / 20;
            if (e.kind & TextChar::BaseFirst) groupFirst = j;
            // The reading waits for the last base character, when the rectangles and delays at
            // both ends are known.
            if (!(e.kind & TextChar::BaseLast)) continue;
            auto it = m_rubyGroups.find(groupFirst);
            // A group whose reading had no characters places nothing.
            if (it == m_rubyGroups.end() || !it->second.hasRuby) continue;
            const RubyGroupRecord& g = it->second;
            const TextCharEntry& firstBase = m_entries[g.firstBase];
            const TextCharEntry& lastBase = m_entries[g.lastBase];
            // For bases from 10 to 50 and a reading 24 wide, the start is 30 - 12 = 18, so the
            // reading spans 18 to 42.
            const int32_t centre = (lastBase.rect.right + firstBase.rect.left) / 2 - g.rubyWidth / 2;
            // The reading appears halfway between its first and last base character: delays 0 and
            // 60 give 30.
            const int32_t rubyDelay = firstBase.delay + (lastBase.delay - firstBase.delay) / 2;
            for (size_t k = g.firstRuby; k <= g.lastRuby && k < m_entries.size(); ++k) {
                TextCharEntry& r = m_entries[k];
                if (!(r.kind & TextChar::Ruby)) continue;
                r.rect.left = centre + r.penX - r.cellOffsetX;
                r.rect.right = r.rect.left + r.metrics.advance;
                r.rect.top = m_marginTop - r.metrics.ascent;
                r.rect.bottom = r.rect.top + r.metrics.cellHeight;
                r.fadeTime = fade;
                r.textSpeed = speed;
                r.delay = rubyDelay;
                if (fade == 0 && speed == 0) r.complete = 1;
            }
        }
    }
}

// Breaks the queue into lines, places the entries, stacks the lines and enlarges the sprite if a
// line asked for it. An empty queue succeeds with all totals at zero.
HRESULT QLibTextSprite::Layout() {
    m_fittingChars = m_allChars = m_laidOutWidth = m_laidOutHeight = 0;
    if (m_entries.empty()) return QLIB_S_OK;
    int32_t sizeW = 0, sizeH = 0;
    QLibUISprite::GetSize(&sizeW, &sizeH);
    int32_t width = sizeW - m_marginLeft - m_marginRight;
    int32_t height = sizeH - m_marginTop - m_marginBottom;
    // Must be tested before the passes, which fill m_lines: only a text with no earlier layout
    // resets its reveal clock.
    if (m_lines.empty()) {
        m_revealStart = 0;
        m_revealing = false;
    }
    bool grow = false, failed = false;
    // Each pass stops as soon as it asks for the next, looser one.
    const TextBreakMarks marks = m_pathBreaks ? FindBreakMarks(m_entries) : TextBreakMarks{};
    // Stops at the first pass that returns true. The last one cannot return false, since only a
    // pass with break rules does.
    if ((!m_pathBreaks || !LayoutPass(BreakRules::PathsAndClasses, marks, width, &grow, &failed)) &&
        !LayoutPass(BreakRules::Classes, marks, width, &grow, &failed))
        LayoutPass(BreakRules::None, marks, width, &grow, &failed);
    // Reveal and RenderToBg skip entries that are not laid out, so nothing is shown at a stale
    // place.
    if (failed) {
        for (TextCharEntry& e : m_entries) e.laidOut = 0;
        return QLIB_E_FAIL;
    }
    PlaceEntries();

    int32_t y = 0;
    m_overflow = 0;
    for (const TextLineRecord& line : m_lines) {
        bool fits = true;
        if (line.height + y > height) {
            m_overflow = 1;
            fits = false;
            if (m_growHeight) {
                // Later lines are measured against the raised height. The overflow mark stays set
                // even though the sprite grows.
                height = line.height + y;
                grow = true;
            }
        }
        // Holds the bottom of the latest line without the spacing below it: two lines of height 24
        // with spacing 10 give 34 + 24 = 58.
        m_laidOutHeight = line.height + y;
        for (size_t j = line.first; j <= line.last && j < m_entries.size(); ++j) {
            TextCharEntry& e = m_entries[j];
            if (e.kind & TextChar::LineBreak) continue;
            if (e.IsBody()) {
                ++m_allChars;
                if (fits) ++m_fittingChars;
            }
            e.rect.top += y;
            e.rect.bottom += y;
            e.laidOut = 1;
            if (e.sprite) {
                e.sprite->SetRect(e.rect);
                e.sprite->SetVisible(e.complete);
            }
        }
        y += line.spacing + line.height;
    }

    const TextLineRecord& last = m_lines.back();
    const TextCharEntry& e = m_entries[std::min(last.last, m_entries.size() - 1)];
    if ((e.rect.right - e.rect.left) + last.width > width - m_marginRight)
        m_cursor = POINT{m_marginLeft, e.rect.bottom + last.spacing};
    else
        m_cursor = POINT{last.width, e.rect.top};

    // This is the area available to the lines plus margins, not the width of the longest line.
    m_laidOutWidth = width + m_marginLeft + m_marginRight;
    m_laidOutHeight += m_marginTop + m_marginBottom;
    if (grow) {
        const int32_t size[2] = {width + m_marginLeft + m_marginRight, height + m_marginTop + m_marginBottom};
        SetSizePair(size);
    }
    return QLIB_S_OK;
}

// Shows each laid-out character according to the time since the reveal began, which is the first
// call after the previous reveal finished. Depends on the delays and fade times set by
// PlaceEntries.
void QLibTextSprite::Reveal() {
    if (!m_revealing) {
        m_revealStart = uint32_t(m_clock.GetTime());
        m_revealing = true;
    }
    // Unsigned subtraction keeps the elapsed time right when the clock value wraps round.
    const uint32_t t = uint32_t(m_clock.GetTime()) - m_revealStart;
    bool allComplete = true;
    for (TextCharEntry& e : m_entries) {
        if (!e.laidOut || !e.sprite) continue;
        QLibTextSpriteContainer* s = e.sprite.Get();
        const uint32_t delay = uint32_t(std::max(e.delay, 0));
        const uint32_t fade = uint32_t(std::max(e.fadeTime, 0));
        if (e.complete) {
            s->SetProgress(255);
            s->SetVisible(1);
        } else if (t < delay) {
            s->SetVisible(0);
        } else if (t < delay + fade) {
            s->SetVisible(1);
            // This branch is reached only with a fade above 0, so the division is defined. With
            // delay 60 and fade 200, time 160 gives 100 * 255 / 200 = 127.
            s->SetProgress(uint8_t((t - delay) * 255 / fade));
        } else {
            s->SetProgress(255);
            s->SetVisible(1);
            e.complete = 1;
        }
        if (!e.complete) allComplete = false;
    }
    // Lets the next call take a new start time, from which characters queued later count their
    // delays.
    if (allComplete) {
        m_revealStart = 0;
        m_revealing = false;
    }
}

// Readings are not asked about, and an empty queue counts as shown.
bool QLibTextSprite::IsAllShown() const {
    for (const TextCharEntry& e : m_entries)
        if (e.IsBody() && !e.complete) return false;
    return true;
}

// Visibility is left to the next Reveal, which shows complete characters that are laid out.
HRESULT QLibTextSprite::ShowAll() {
    for (TextCharEntry& e : m_entries) {
        e.complete = 1;
        if (e.sprite) e.sprite->SetProgress(255);
    }
    return QLIB_S_OK;
}

// Draws the laid-out text into a new picture at full opacity, however far the reveal has come. The
// caller gets a reference to release even when creating the pixels fails and the error is
// returned.
HRESULT QLibTextSprite::RenderToBg(IQBg** picture) {
    if (!picture) return QLIB_E_FAIL;
    *picture = nullptr;
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    // Comes before GetSize because it may enlarge the sprite, and the picture takes the final
    // size.
    Layout();
    int32_t w = 0, h = 0;
    QLibUISprite::GetSize(&w, &h);
    const HRESULT r = bg->Create(w, h, true, false);
    if (QLibSucceeded(r)) {
        for (const TextCharEntry& e : m_entries) {
            if (!e.sprite || !e.laidOut) continue;
            IQBg* raw = nullptr;
            RECT place{};
            RealizeBg(&e, &raw, &place, nullptr);
            ref_ptr<IQBg> glyph = AdoptRef(raw);
            // The same place the character sprite draws it: the decoration margins
            // reach left of and above the cell.
            if (glyph)
                bg->Blt(glyph.Get(), e.rect.left - place.left, e.rect.top - place.top, 255, nullptr, nullptr, nullptr,
                        0);
        }
    }
    *picture = bg.Get();
    // The local reference ends with the function; this one is the caller's.
    bg->AddRef();
    return r;
}
