#include "platform/rtl/string_list.h"

#include <algorithm>

#include "platform/codepage/codepage.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

constexpr const char* kSortedListError = "Operation not allowed on sorted list";
constexpr const char* kDuplicateError = "String list does not allow duplicates";

int CompareTexts(std::string_view a, std::string_view b, bool caseSensitive) {
  return caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}
int CompareTexts(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
  return caseSensitive ? WideCompareStr(a, b) : WideCompareText(a, b);
}

// Stored bytes of a list's text and back.
std::string EncodeText(const std::string& text) { return text; }
std::string EncodeText(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

void DecodeText(std::string bytes, std::string& text) { text = std::move(bytes); }
void DecodeText(const std::string& bytes, std::u16string& text) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    text.clear();
    text.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = Utf8ToWide(std::string_view(bytes).substr(3));
  } else {
    text = AnsiToWide(bytes);
  }
}

template <typename Char>
bool IsBlank(Char c) {
  return static_cast<uint32_t>(c) <= ' ';
}

// Runs body between BeginUpdate and EndUpdate, also when it throws.
template <typename List, typename Body>
void Updating(List& list, Body body) {
  list.BeginUpdate();
  try {
    body();
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

}  // namespace

template <typename S>
TStringListT<S>& TStringListT<S>::operator=(const TStringListT& other) {
  if (this != &other) {
    items_ = other.items_;
    options_ = other.options_;
    Changed();
  }
  return *this;
}

template <typename S>
void TStringListT<S>::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

template <typename S>
void TStringListT<S>::CheckNotSorted() const {
  if (options_.sorted) throw EStringListError(kSortedListError);
}

template <typename S>
void TStringListT<S>::Changed() {
  if (updateCount_ > 0) {
    changedWhileUpdating_ = true;
  } else if (onChange_) {
    onChange_();
  }
}

template <typename S>
void TStringListT<S>::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0 && changedWhileUpdating_) {
    changedWhileUpdating_ = false;
    if (onChange_) onChange_();
  }
}

// --- items

template <typename S>
const S& TStringListT<S>::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

template <typename S>
void TStringListT<S>::SetStrings(int index, View value) {
  CheckNotSorted();
  CheckIndex(index);
  items_[static_cast<size_t>(index)].text = String(value);
  Changed();
}

template <typename S>
TListObject TStringListT<S>::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

template <typename S>
void TStringListT<S>::SetObjects(int index, TListObject object) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)].object = std::move(object);
  Changed();
}

template <typename S>
int TStringListT<S>::Add(View value) {
  return AddObject(value, nullptr);
}

template <typename S>
int TStringListT<S>::AddObject(View value, TListObject object) {
  int index = Count();
  if (options_.sorted) {
    if (Find(value, index)) {
      if (options_.duplicates == TDuplicates::dupIgnore) return index;
      if (options_.duplicates == TDuplicates::dupError) throw EStringListError(kDuplicateError);
    }
  }
  InsertItem(index, value, std::move(object));
  return index;
}

template <typename S>
void TStringListT<S>::Insert(int index, View value) {
  InsertObject(index, value, nullptr);
}

template <typename S>
void TStringListT<S>::InsertObject(int index, View value, TListObject object) {
  CheckNotSorted();
  if (index < 0 || index > Count()) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  InsertItem(index, value, std::move(object));
}

template <typename S>
void TStringListT<S>::InsertItem(int index, View value, TListObject object) {
  items_.insert(items_.begin() + index, Item{String(value), std::move(object)});
  Changed();
}

template <typename S>
void TStringListT<S>::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  Changed();
}

template <typename S>
void TStringListT<S>::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

template <typename S>
void TStringListT<S>::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  Changed();
}

template <typename S>
void TStringListT<S>::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckNotSorted();
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Item item = std::move(items_[static_cast<size_t>(curIndex)]);
  items_.erase(items_.begin() + curIndex);
  items_.insert(items_.begin() + newIndex, std::move(item));
  Changed();
}

template <typename S>
void TStringListT<S>::AddStrings(const TStringListT& other) {
  if (&other == this) {
    TStringListT copy(other);
    AddStrings(copy);
    return;
  }
  Updating(*this, [&] {
    for (const Item& item : other.items_) AddObject(item.text, item.object);
  });
}

template <typename S>
void TStringListT<S>::Assign(const TStringListT& other) {
  if (&other == this) return;
  Updating(*this, [&] {
    Clear();
    options_.lineBreak = other.options_.lineBreak;
    options_.nameValueSeparator = other.options_.nameValueSeparator;
    options_.delimiter = other.options_.delimiter;
    options_.quoteChar = other.options_.quoteChar;
    options_.strictDelimiter = other.options_.strictDelimiter;
    AddStrings(other);
  });
}

template <typename S>
int TStringListT<S>::IndexOf(View value) const {
  if (options_.sorted) {
    int index = 0;
    return Find(value, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i) {
    if (CompareStrings(items_[static_cast<size_t>(i)].text, value) == 0) return i;
  }
  return -1;
}

template <typename S>
int TStringListT<S>::IndexOfObject(const void* object) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)].object.get() == object) return i;
  }
  return -1;
}

template <typename S>
bool TStringListT<S>::Find(View value, int& index) const {
  // Lower bound, so that among equal lines the first is found.
  int low = 0;
  int high = Count();
  while (low < high) {
    int mid = low + (high - low) / 2;
    if (CompareStrings(items_[static_cast<size_t>(mid)].text, value) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  index = low;
  return low < Count() && CompareStrings(items_[static_cast<size_t>(low)].text, value) == 0;
}

// --- name=value lines

template <typename S>
int TStringListT<S>::IndexOfName(View name) const {
  for (int i = 0; i < Count(); ++i) {
    View line = items_[static_cast<size_t>(i)].text;
    size_t separator = line.find(options_.nameValueSeparator);
    if (separator != View::npos && CompareStrings(line.substr(0, separator), name) == 0) return i;
  }
  return -1;
}

template <typename S>
S TStringListT<S>::Names(int index) const {
  const String& line = Strings(index);
  size_t separator = line.find(options_.nameValueSeparator);
  return separator == String::npos ? String() : line.substr(0, separator);
}

template <typename S>
S TStringListT<S>::ValueFromIndex(int index) const {
  const String& line = Strings(index);
  size_t separator = line.find(options_.nameValueSeparator);
  return separator == String::npos ? String() : line.substr(separator + 1);
}

template <typename S>
void TStringListT<S>::SetValueFromIndex(int index, View value) {
  String name = Names(index);
  if (value.empty()) {
    Delete(index);
    return;
  }
  String line = name;
  line.push_back(options_.nameValueSeparator);
  line.append(value);
  if (options_.sorted) {
    Item item = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    try {
      AddObject(line, std::move(item.object));
    } catch (...) {
      Changed();
      throw;
    }
  } else {
    items_[static_cast<size_t>(index)].text = std::move(line);
    Changed();
  }
}

template <typename S>
S TStringListT<S>::Values(View name) const {
  int index = IndexOfName(name);
  return index < 0 ? String() : ValueFromIndex(index);
}

template <typename S>
void TStringListT<S>::SetValue(View name, View value) {
  int index = IndexOfName(name);
  if (index >= 0) {
    SetValueFromIndex(index, value);
  } else if (!value.empty()) {
    String line(name);
    line.push_back(options_.nameValueSeparator);
    line.append(value);
    Add(line);
  }
}

// --- text forms

template <typename S>
S TStringListT<S>::Text() const {
  String text;
  for (const Item& item : items_) {
    text += item.text;
    text += options_.lineBreak;
  }
  return text;
}

template <typename S>
void TStringListT<S>::SetText(View text) {
  Updating(*this, [&] {
    Clear();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = start;
      while (end < text.size() && text[end] != Char('\r') && text[end] != Char('\n')) ++end;
      Add(text.substr(start, end - start));
      if (end < text.size() && text[end] == Char('\r')) ++end;
      if (end < text.size() && text[end] == Char('\n')) ++end;
      start = end;
    }
  });
}

template <typename S>
S TStringListT<S>::QuoteItem(const String& item, bool commaText) const {
  const bool strict = !commaText && options_.strictDelimiter;
  const Char quote = commaText ? Char('"') : options_.quoteChar;
  const Char delimiter = commaText ? Char(',') : options_.delimiter;
  bool needsQuotes = false;
  for (Char c : item) {
    if (c == quote || c == delimiter || (!strict && IsBlank(c))) {
      needsQuotes = true;
      break;
    }
  }
  if (!needsQuotes) return item;
  String quoted(1, quote);
  for (Char c : item) {
    quoted.push_back(c);
    if (c == quote) quoted.push_back(c);
  }
  quoted.push_back(quote);
  return quoted;
}

template <typename S>
S TStringListT<S>::DelimitedTextImpl(bool commaText) const {
  const Char quote = commaText ? Char('"') : options_.quoteChar;
  const Char delimiter = commaText ? Char(',') : options_.delimiter;
  if (items_.size() == 1 && items_[0].text.empty()) return String(2, quote);
  String text;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) text.push_back(delimiter);
    text += QuoteItem(items_[i].text, commaText);
  }
  return text;
}

template <typename S>
void TStringListT<S>::SetDelimitedTextImpl(View text, bool commaText) {
  const bool strict = !commaText && options_.strictDelimiter;
  const Char quote = commaText ? Char('"') : options_.quoteChar;
  const Char delimiter = commaText ? Char(',') : options_.delimiter;
  const size_t n = text.size();
  size_t p = 0;
  auto skipBlanks = [&] {
    if (!strict) {
      while (p < n && IsBlank(text[p])) ++p;
    }
  };

  Updating(*this, [&] {
    Clear();
    skipBlanks();
    while (p < n) {
      String item;
      if (text[p] == quote) {
        // Quoted item: up to the closing quote, doubled quotes made single.
        ++p;
        while (p < n) {
          if (text[p] == quote) {
            if (p + 1 < n && text[p + 1] == quote) {
              item.push_back(quote);
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          item.push_back(text[p++]);
        }
      } else {
        size_t start = p;
        while (p < n && text[p] != delimiter && (strict || !IsBlank(text[p]))) ++p;
        item.assign(text.substr(start, p - start));
      }
      Add(item);
      skipBlanks();
      if (p < n && text[p] == delimiter) {
        ++p;
        if (p == n) Add(String());
        skipBlanks();
      }
    }
  });
}

template <typename S>
S TStringListT<S>::CommaText() const {
  return DelimitedTextImpl(true);
}
template <typename S>
void TStringListT<S>::SetCommaText(View text) {
  SetDelimitedTextImpl(text, true);
}
template <typename S>
S TStringListT<S>::DelimitedText() const {
  return DelimitedTextImpl(false);
}
template <typename S>
void TStringListT<S>::SetDelimitedText(View text) {
  SetDelimitedTextImpl(text, false);
}

// --- order

template <typename S>
int TStringListT<S>::CompareStrings(View a, View b) const {
  return CompareTexts(a, b, options_.caseSensitive);
}

template <typename S>
void TStringListT<S>::SetSorted(bool sorted) {
  if (sorted == options_.sorted) return;
  if (sorted) Sort();
  options_.sorted = sorted;
}

template <typename S>
void TStringListT<S>::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == options_.caseSensitive) return;
  options_.caseSensitive = caseSensitive;
  if (options_.sorted) {
    options_.sorted = false;
    Sort();
    options_.sorted = true;
  }
}

template <typename S>
void TStringListT<S>::Sort() {
  CustomSort([](const TStringListT& list, int a, int b) { return list.CompareStrings(list[a], list[b]); });
}

template <typename S>
void TStringListT<S>::CustomSort(const TCompare& compare) {
  if (options_.sorted || items_.size() < 2) return;
  // Sort positions, so the comparison sees the list as it stands.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
  items_ = std::move(sorted);
  Changed();
}

// --- persistence

template <typename S>
void TStringListT<S>::LoadFromStream(TStream& stream) {
  int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
  String text;
  DecodeText(std::move(bytes), text);
  SetText(text);
}

template <typename S>
void TStringListT<S>::SaveToStream(TStream& stream) const {
  std::string bytes = EncodeText(Text());
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

template <typename S>
void TStringListT<S>::LoadFromFile(std::string_view ansiName) {
  TFileStream file(ansiName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

template <typename S>
void TStringListT<S>::SaveToFile(std::string_view ansiName) const {
  WriteFileAtomic(ansiName, EncodeText(Text()));
}

template <typename S>
std::vector<S> TStringListT<S>::ToVector() const {
  std::vector<String> out;
  out.reserve(items_.size());
  for (const Item& item : items_) out.push_back(item.text);
  return out;
}

template class TStringListT<std::string>;
template class TStringListT<std::u16string>;

}  // namespace plenor
