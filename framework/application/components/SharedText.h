// SharedText: a text that a tree repeats in many components (a title, a condition), kept once and held by
// one pointer. Texts that share their buffer share the record; an empty text is no record.
#pragma once

namespace tz {

class MutableCString;
class String;

template <class Text>
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(const Text& text) { set(text); }
    SharedText(const SharedText& other);
    SharedText& operator=(const SharedText& other);
    ~SharedText();

    /** The text; valid until the next set or the end of this holder. */
    const Text& get() const;
    /** Whether the text is empty (no record), without get's call. */
    bool isEmpty() const { return record == nullptr; }
    void set(const Text& text);

private:
    struct Record;
    const Record* record = nullptr;
};

extern template class SharedText<String>;
extern template class SharedText<MutableCString>;

} // namespace tz
