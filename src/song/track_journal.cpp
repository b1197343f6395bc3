// SPDX-License-Identifier: GPL-3.0-or-later
#include "song/track_journal.h"

#include <bit>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace qz {

namespace {

// Blocks 0 to 8 double from 16 lines to 4096, so together they hold 16 × 511 = 8176 lines; every
// later block holds 4096.
constexpr std::size_t kFirstBlock = 16;
constexpr std::size_t kGrowingBlocks = 9;  // 16 to 4096 lines
constexpr std::size_t kLargestBlock = kFirstBlock << (kGrowingBlocks - 1);
constexpr std::size_t kInGrowingBlocks = kFirstBlock * ((std::size_t{1} << kGrowingBlocks) - 1);

std::size_t blockSize(std::size_t block) {
    return block < kGrowingBlocks ? kFirstBlock << block : kLargestBlock;
}

/// The block and the place in it of line i.
std::pair<std::size_t, std::size_t> placeOf(std::size_t i) {
    if (i >= kInGrowingBlocks) {
        const std::size_t beyond = i - kInGrowingBlocks;
        return {kGrowingBlocks + beyond / kLargestBlock, beyond % kLargestBlock};
    }
    const std::size_t block = static_cast<std::size_t>(std::bit_width(i / kFirstBlock + 1)) - 1;
    return {block, i - kFirstBlock * ((std::size_t{1} << block) - 1)};
}

std::optional<std::int32_t> decimalField(std::string_view field) {
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    // The whole field must be a decimal number; an empty field, a trailing character or a value
    // beyond 32 bits gives nothing.
    if (ec != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return v;
}

TrackJournal::Line parse(std::string_view text) {
    TrackJournal::Line line;
    if (text.empty())
        return line;
    line.letter = text.front();
    const auto first = text.find(',');
    // A line without a comma keeps only its letter, so it has no identity and is kept as text.
    if (first == std::string_view::npos)
        return line;
    const std::string_view rest = text.substr(first + 1);
    // With no second comma the identity field runs to the end. The value field takes everything
    // after the second comma, so "M,1,2,3" has no value.
    const auto second = rest.find(',');
    if (const auto identity = decimalField(rest.substr(0, second))) {
        line.hasIdentity = true;
        line.identity = *identity;
    }
    if (second != std::string_view::npos) {
        if (const auto value = decimalField(rest.substr(second + 1))) {
            line.hasValue = true;
            line.value = *value;
        }
    }
    return line;
}

void appendField(std::string& out, std::int32_t v) {
    // Eleven characters hold -2147483648, the longest 32-bit value.
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out += ',';
    out.append(digits, end);
}

/// The text of a line kept as its fields.
std::string fieldText(const TrackJournal::Line& line) {
    std::string out(1, line.letter);
    appendField(out, line.identity);
    if (line.hasValue)
        appendField(out, line.value);
    return out;
}

}  // namespace

const TrackJournal::Line& TrackJournal::at(std::size_t i) const {
    const auto [block, place] = placeOf(i);
    return blocks_[block][place];
}

void TrackJournal::append(const Line& line) {
    // Lines fill the blocks in order, so the block of line `size_` either exists already or is the
    // next one to make.
    if (placeOf(size_).first == blocks_.size()) {
        blocks_.push_back(std::make_unique_for_overwrite<Line[]>(blockSize(blocks_.size())));
    }
    at(size_) = line;
    ++size_;
}

void TrackJournal::add(char letter, std::int32_t identity) {
    // Fields in declaration order: letter, hasIdentity, hasValue, keptAsText, identity, value.
    append({letter, true, false, false, identity, 0});
}

void TrackJournal::add(char letter, std::int32_t identity, std::int32_t value) {
    append({letter, true, true, false, identity, value});
}

void TrackJournal::addCheckpoint(std::string_view label) {
    std::string line = "@,";
    line.append(label);
    // A line whose letter is '@' is never kept as fields, so the label keeps its exact text.
    push_back(line);
}

void TrackJournal::push_back(std::string_view line) {
    const Line parsed = parse(line);
    // The fields are kept only when writing them back gives the same text. "M,007" and "M,1,x"
    // would come back as "M,7" and "M,1", so they are kept as text.
    if (parsed.letter != '@' && parsed.hasIdentity && fieldText(parsed) == line) {
        append(parsed);
    } else {
        addText(parsed, line);
    }
}

void TrackJournal::addText(Line parsed, std::string_view line) {
    if (!texts_)
        texts_ = std::make_unique<std::vector<KeptText>>();
    texts_->push_back({std::string(line), parsed.value});
    parsed.keptAsText = true;
    // The kept texts are in line order, so the last line kept as text always owns the last entry,
    // which `pop_back` relies on.
    parsed.value = static_cast<std::int32_t>(texts_->size() - 1);
    append(parsed);
}

TrackJournal::Line TrackJournal::lastLine() const {
    // The journal must not be empty.
    Line line = at(size_ - 1);
    if (line.keptAsText)
        line.value = (*texts_)[static_cast<std::size_t>(line.value)].value;
    return line;
}

void TrackJournal::pop_back() {
    if (at(size_ - 1).keptAsText)
        texts_->pop_back();
    --size_;
    // A block emptied by roll-back goes, unless it is the one the next line would need.
    if (blocks_.size() > placeOf(size_).first + 1)
        blocks_.pop_back();
}

void TrackJournal::clear() {
    blocks_.clear();
    size_ = 0;
    texts_.reset();
}

std::string TrackJournal::text(std::size_t i) const {
    // This also catches `back()` on an empty journal, where `size_ - 1` wraps to the largest
    // index.
    if (i >= size_)
        throw std::out_of_range("no such journal line");
    const Line& line = at(i);
    return line.keptAsText ? (*texts_)[static_cast<std::size_t>(line.value)].text : fieldText(line);
}

std::vector<std::string> TrackJournal::lines() const {
    std::vector<std::string> out;
    out.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) out.push_back(text(i));
    return out;
}

}  // namespace qz
