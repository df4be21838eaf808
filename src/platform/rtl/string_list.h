#pragma once
// String lists of the class library: an ordered list of strings, each with an
// optional object, with name=value access, text/comma/delimited forms,
// optional sorting and file/stream persistence.
//
// TStringList holds 8-bit texts (ANSI code page), TWideStringList UTF-16
// texts; both come from one template. Objects are shared pointers: the list
// keeps an object alive while it refers to it, and Assign/AddStrings share
// them. Out-of-range indexes and forbidden operations throw EStringListError;
// file errors throw the stream exceptions (EFOpenError, EFCreateError).

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exception.h"

namespace plenor {

class TStream;

PLENOR_DECLARE_EXCEPTION(EStringListError, Exception);

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// An object carried by a list item; empty when none.
using TListObject = std::shared_ptr<void>;

template <typename S>
class TStringListT {
 public:
  using String = S;
  using Char = typename S::value_type;
  using View = std::basic_string_view<Char>;
  // Returns <0, 0, >0 comparing items index1 and index2.
  using TCompare = std::function<int(const TStringListT& list, int index1, int index2)>;

  TStringListT() = default;
  // Copies take the lines, objects and settings, not the change handler.
  TStringListT(const TStringListT& other) : items_(other.items_), options_(other.options_) {}
  TStringListT& operator=(const TStringListT& other);
  TStringListT(TStringListT&&) noexcept = default;
  TStringListT& operator=(TStringListT&&) noexcept = default;

  // --- items
  int Count() const { return static_cast<int>(items_.size()); }
  const String& operator[](int index) const { return Strings(index); }
  const String& Strings(int index) const;
  void SetStrings(int index, View value);  // not on a sorted list
  // Swaps the text of a line with `text` (not on a sorted list): a reader
  // that refills the lines again and again keeps their storage. Inline, as
  // such a reader swaps every line it reads.
  void SwapStrings(int index, String& text) {
    if (options_.sorted) CheckNotSorted();
    if (static_cast<size_t>(index) >= items_.size()) CheckIndex(index);
    items_[static_cast<size_t>(index)].text.swap(text);
    if (updateCount_ > 0 || onChange_) Changed();
  }
  TListObject Objects(int index) const;
  void SetObjects(int index, TListObject object);
  template <typename T>
  T* ObjectAs(int index) const { return static_cast<T*>(Objects(index).get()); }

  int Add(View value);  // index of the new (or, with dupIgnore, existing) line
  int AddObject(View value, TListObject object);
  void Append(View value) { Add(value); }
  void Insert(int index, View value);  // not on a sorted list
  void InsertObject(int index, View value, TListObject object);
  void Delete(int index);
  void Clear();
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);  // not on a sorted list
  void AddStrings(const TStringListT& other);  // through Add: sorting and duplicates apply
  // Lines and objects, and the text settings (separators, quote, line break);
  // Sorted, Duplicates and CaseSensitive stay as they are.
  void Assign(const TStringListT& other);

  // Position of the first line equal to value (case rules as set); -1 when none.
  int IndexOf(View value) const;
  int IndexOfObject(const void* object) const;
  // Binary search of a sorted list: true when found; index is the position
  // of the match or where value would be inserted.
  bool Find(View value, int& index) const;

  // --- name=value lines
  Char NameValueSeparator() const { return options_.nameValueSeparator; }
  void SetNameValueSeparator(Char separator) { options_.nameValueSeparator = separator; }
  int IndexOfName(View name) const;  // first line with this name (case-insensitive unless CaseSensitive)
  String Names(int index) const;     // empty when the line has no separator
  String ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, View value);
  String Values(View name) const;  // empty when missing
  // Sets the first line named name; an empty value deletes that line.
  void SetValue(View name, View value);

  // --- text forms
  String Text() const;  // every line followed by LineBreak
  void SetText(View text);  // splits at CR LF, LF or CR
  const String& LineBreak() const { return options_.lineBreak; }
  void SetLineBreak(View lineBreak) { options_.lineBreak = String(lineBreak); }

  String CommaText() const;
  void SetCommaText(View text);
  String DelimitedText() const;
  void SetDelimitedText(View text);
  Char Delimiter() const { return options_.delimiter; }
  void SetDelimiter(Char delimiter) { options_.delimiter = delimiter; }
  Char QuoteChar() const { return options_.quoteChar; }
  void SetQuoteChar(Char quoteChar) { options_.quoteChar = quoteChar; }
  // When set, only the delimiter separates items (blanks stay in items).
  bool StrictDelimiter() const { return options_.strictDelimiter; }
  void SetStrictDelimiter(bool strict) { options_.strictDelimiter = strict; }

  // --- order
  bool Sorted() const { return options_.sorted; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return options_.duplicates; }
  void SetDuplicates(TDuplicates duplicates) { options_.duplicates = duplicates; }
  bool CaseSensitive() const { return options_.caseSensitive; }
  void SetCaseSensitive(bool caseSensitive);
  void Sort();  // nothing to do on a sorted list
  void CustomSort(const TCompare& compare);
  // The list's comparison of two texts (case rules as set).
  int CompareStrings(View a, View b) const;

  // --- persistence. 8-bit lists: the bytes as they are. Wide lists read
  // UTF-16LE after an FF FE mark, UTF-8 after EF BB BF, else ANSI text; they
  // write FF FE and UTF-16LE. Loading reads from the stream's position to
  // its end; files are saved atomically.
  void LoadFromFile(std::string_view ansiName);
  void SaveToFile(std::string_view ansiName) const;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  // --- change notification: called after each change outside Begin/EndUpdate
  void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

  // Range access to the texts.
  class const_iterator;
  const_iterator begin() const;
  const_iterator end() const;
  std::vector<String> ToVector() const;

 private:
  struct Item {
    String text;
    TListObject object;
  };

  void CheckIndex(int index) const;
  void CheckNotSorted() const;
  void InsertItem(int index, View value, TListObject object);
  void Changed();
  String QuoteItem(const String& item, bool commaText) const;
  void SetDelimitedTextImpl(View text, bool commaText);
  String DelimitedTextImpl(bool commaText) const;

  struct Options {
    String lineBreak = String{Char('\r'), Char('\n')};
    Char nameValueSeparator = Char('=');
    Char delimiter = Char(',');
    Char quoteChar = Char('"');
    bool strictDelimiter = false;
    bool sorted = false;
    bool caseSensitive = false;
    TDuplicates duplicates = TDuplicates::dupIgnore;
  };

  std::vector<Item> items_;
  Options options_;
  int updateCount_ = 0;
  bool changedWhileUpdating_ = false;
  std::function<void()> onChange_;

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = String;
    using difference_type = std::ptrdiff_t;
    using pointer = const String*;
    using reference = const String&;
    const_iterator() = default;
    reference operator*() const { return it_->text; }
    pointer operator->() const { return &it_->text; }
    const_iterator& operator++() { ++it_; return *this; }
    const_iterator operator++(int) { auto old = *this; ++it_; return old; }
    bool operator==(const const_iterator& other) const = default;

   private:
    friend class TStringListT;
    explicit const_iterator(typename std::vector<Item>::const_iterator it) : it_(it) {}
    typename std::vector<Item>::const_iterator it_;
  };
};

template <typename S>
typename TStringListT<S>::const_iterator TStringListT<S>::begin() const {
  return const_iterator(items_.begin());
}
template <typename S>
typename TStringListT<S>::const_iterator TStringListT<S>::end() const {
  return const_iterator(items_.end());
}

extern template class TStringListT<std::string>;
extern template class TStringListT<std::u16string>;

using TStringList = TStringListT<std::string>;
using TWideStringList = TStringListT<std::u16string>;

}  // namespace plenor
