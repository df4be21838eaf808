#include "pdf/pdf_input_file.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/rtl/exception.h"

namespace plenor {

namespace {

// Dictionaries and arrays are read from a window of this many bytes at the
// object's offset; an object that does not end in it is refused.
constexpr std::int64_t kObjectWindow = 64 * 1024;
// Nesting of dictionaries and arrays, and of page-tree nodes.
constexpr int kMaxDepth = 64;

[[noreturn]] void Fail(const std::string& message, std::int64_t at, const std::string& detail = {}) {
  throw Exception(message + " at byte " + std::to_string(at) + (detail.empty() ? "" : ": " + detail));
}

[[noreturn]] void Bad(std::int64_t at, const std::string& detail = {}) {
  Fail("Problem in input PDF file", at, detail);
}

bool IsSpace(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsDelimiter(char c) { return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr; }
bool IsRegular(char c) { return !IsSpace(c) && !IsDelimiter(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A parsed value of the input. Positions are those of the window it was
// parsed from.
struct Value {
  enum Kind { kNull, kBool, kNumber, kName, kString, kArray, kDict, kRef };
  Kind kind = kNull;
  double number = 0;
  bool integer = false;
  std::string name;
  int ref = 0;
  std::vector<Value> items;
  // A dictionary's keys and their values.
  std::vector<std::string> keys;
  std::vector<Value> values;
  std::size_t begin = 0, end = 0;

  const Value* Find(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &values[i];
    return nullptr;
  }
};

class Parser {
 public:
  Parser(std::string_view text, std::int64_t base) : s_(text), base_(base) {}

  std::size_t pos = 0;
  std::int64_t Where() const { return base_ + std::int64_t(pos); }
  std::string_view Text() const { return s_; }

  void SkipSpace() {
    while (pos < s_.size()) {
      if (IsSpace(s_[pos])) {
        ++pos;
      } else if (s_[pos] == '%') {
        while (pos < s_.size() && s_[pos] != '\n' && s_[pos] != '\r') ++pos;
      } else {
        break;
      }
    }
  }

  // The next token is the keyword: consumes it.
  bool Keyword(std::string_view word) {
    SkipSpace();
    if (s_.substr(pos, word.size()) != word) return false;
    const std::size_t after = pos + word.size();
    if (after < s_.size() && IsRegular(s_[after])) return false;
    pos = after;
    return true;
  }

  // A non-negative integer of at most 18 digits; nothing consumed when
  // there is none.
  bool Integer(std::int64_t& value) {
    SkipSpace();
    std::size_t p = pos;
    std::int64_t v = 0;
    while (p < s_.size() && IsDigit(s_[p]) && p - pos < 18) v = v * 10 + (s_[p++] - '0');
    if (p == pos || (p < s_.size() && IsRegular(s_[p]))) return false;
    value = v;
    pos = p;
    return true;
  }

  Value Parse(int depth) {
    if (depth > kMaxDepth) Bad(Where(), "nesting too deep");
    SkipSpace();
    if (pos >= s_.size()) Bad(Where(), "object cut short");
    Value v;
    v.begin = pos;
    const char c = s_[pos];
    if (c == '/') {
      v.kind = Value::kName;
      v.name = Name();
    } else if (c == '<' && pos + 1 < s_.size() && s_[pos + 1] == '<') {
      v.kind = Value::kDict;
      pos += 2;
      for (;;) {
        SkipSpace();
        if (s_.substr(pos, 2) == ">>") {
          pos += 2;
          break;
        }
        if (pos >= s_.size() || s_[pos] != '/') Bad(Where(), "dictionary key expected");
        std::string key = Name();
        Value item = Parse(depth + 1);
        v.keys.push_back(std::move(key));
        v.values.push_back(std::move(item));
      }
    } else if (c == '[') {
      v.kind = Value::kArray;
      ++pos;
      for (;;) {
        SkipSpace();
        if (pos < s_.size() && s_[pos] == ']') {
          ++pos;
          break;
        }
        v.items.push_back(Parse(depth + 1));
      }
    } else if (c == '(') {
      v.kind = Value::kString;
      LiteralString();
    } else if (c == '<') {
      v.kind = Value::kString;
      const std::size_t close = s_.find('>', pos);
      if (close == std::string_view::npos) Bad(Where(), "string cut short");
      pos = close + 1;
    } else if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
      NumberOrReference(v);
    } else if (IsRegular(c)) {
      std::size_t p = pos;
      while (p < s_.size() && IsRegular(s_[p])) ++p;
      const std::string_view word = s_.substr(pos, p - pos);
      if (word == "true" || word == "false") {
        v.kind = Value::kBool;
      } else if (word != "null") {
        Bad(Where(), "unexpected \"" + std::string(word.substr(0, 20)) + "\"");
      }
      pos = p;
    } else {
      Bad(Where(), "unexpected character");
    }
    v.end = pos;
    return v;
  }

 private:
  std::string Name() {
    ++pos;  // "/"
    std::string name;
    while (pos < s_.size() && IsRegular(s_[pos])) {
      char c = s_[pos++];
      if (c == '#' && pos + 1 < s_.size() && std::isxdigit(std::uint8_t(s_[pos])) &&
          std::isxdigit(std::uint8_t(s_[pos + 1]))) {
        c = char(std::strtol(std::string(s_.substr(pos, 2)).c_str(), nullptr, 16));
        pos += 2;
      }
      name += c;
    }
    return name;
  }

  void LiteralString() {
    int open = 0;
    for (; pos < s_.size(); ++pos) {
      const char c = s_[pos];
      if (c == '\\') {
        ++pos;
      } else if (c == '(') {
        ++open;
      } else if (c == ')' && --open == 0) {
        ++pos;
        return;
      }
    }
    Bad(Where(), "string cut short");
  }

  void NumberOrReference(Value& v) {
    std::size_t p = pos;
    if (s_[p] == '+' || s_[p] == '-') ++p;
    bool digits = false, point = false;
    while (p < s_.size() && (IsDigit(s_[p]) || (s_[p] == '.' && !point)) && p - pos < 32) {
      digits = digits || IsDigit(s_[p]);
      point = point || s_[p] == '.';
      ++p;
    }
    if (!digits || (p < s_.size() && IsRegular(s_[p]))) Bad(Where(), "bad number");
    const std::string text(s_.substr(pos, p - pos));
    v.kind = Value::kNumber;
    v.number = std::strtod(text.c_str(), nullptr);
    v.integer = !point;
    pos = p;
    // "n g R" is a reference.
    if (!v.integer || v.number < 1 || v.number > 1e9) return;
    const std::size_t save = pos;
    std::int64_t generation = 0;
    if (Integer(generation) && Keyword("R")) {
      v.kind = Value::kRef;
      v.ref = int(v.number);
      return;
    }
    pos = save;
  }

  std::string_view s_;
  std::int64_t base_;
};

struct InputObject {
  std::int64_t start = 0;
  std::string window;
  Value value;
  std::size_t after = 0;  // in the window, behind the value
};

class Reader {
 public:
  Reader(TStream& input, bool importPages) : in_(input), import_(importPages), size_(input.Size()) {}

  TPxPDFInputContent Read() {
    ReadSections(FindStartXRef());
    const Value root = ReadObject(rootNumber_, rootAt_).value;
    if (root.kind != Value::kDict) Bad(result_.Offsets[std::size_t(rootNumber_)], "the catalog is no dictionary");
    const Value* pages = root.Find("Pages");
    if (!pages || pages->kind != Value::kRef) Fail("Cannot find TAG /Pages", result_.Offsets[std::size_t(rootNumber_)]);
    Inherited inherited;
    ReadNode(pages->ref, 0, inherited, result_.Offsets[std::size_t(rootNumber_)]);
    CheckRanges();
    return std::move(result_);
  }

 private:
  struct Inherited {
    double box[4] = {0, 0, 612, 792};
    std::string resources = "<< >>";
    // The inheritable entries of the nodes above a page, as their texts.
    std::vector<std::pair<std::string, std::string>> entries;
  };

  std::string ReadAt(std::int64_t offset, std::int64_t length) {
    if (offset < 0 || offset > size_) Bad(offset, "offset outside the file");
    length = std::min(length, size_ - offset);
    std::string bytes(std::size_t(length), '\0');
    in_.SetPosition(offset);
    in_.ReadBuffer(bytes.data(), length);
    return bytes;
  }

  // "%%EOF", searched in windows of 100 bytes from the end, and the
  // section offset in front of it.
  std::int64_t FindStartXRef() {
    std::int64_t pos = size_;
    while (pos > 0) {
      const std::int64_t start = std::max<std::int64_t>(0, pos - 100);
      const std::string window = ReadAt(start, pos - start);
      const std::size_t at = window.rfind("%%EOF");
      if (at != std::string::npos) {
        const std::int64_t eof = start + std::int64_t(at);
        const std::int64_t from = std::max<std::int64_t>(0, eof - 64);
        const std::string before = ReadAt(from, eof - from);
        std::size_t end = before.size();
        while (end > 0 && IsSpace(before[end - 1])) --end;
        std::size_t begin = end;
        while (begin > 0 && IsDigit(before[begin - 1]) && end - begin < 18) --begin;
        if (begin == end) Fail("Invalid File", eof, "no cross-reference offset before \"%%EOF\"");
        return std::stoll(before.substr(begin, end - begin));
      }
      pos = start;
    }
    Fail("Invalid File", size_, "no \"%%EOF\"");
  }

  // The sections from the newest through "/Prev"; a newer section's entry
  // of an object wins.
  void ReadSections(std::int64_t offset) {
    std::set<std::int64_t> seen;
    std::vector<std::int64_t> offsets;  // -2: not listed yet
    std::int64_t budget = size_ / 20 + 1;
    for (;;) {
      if (offset <= 0 || offset >= size_) Fail("xref not found", offset);
      if (!seen.insert(offset).second) Bad(offset, "\"/Prev\" returns to a section already read");
      result_.CopyLength = std::max(result_.CopyLength, offset);
      const Value trailer = ReadSection(offset, offsets, budget);
      if (trailer.Find("Encrypt")) Bad(trailerAt_, "encrypted input files are not read");
      if (trailer.Find("XRefStm")) Bad(trailerAt_, "cross-reference streams are not read");
      if (rootNumber_ == 0) {
        if (const Value* root = trailer.Find("Root"); root && root->kind == Value::kRef) {
          rootNumber_ = root->ref;
          rootAt_ = trailerAt_;
        }
      }
      const Value* prev = trailer.Find("Prev");
      if (!prev || prev->kind != Value::kNumber || prev->number <= 0) break;
      offset = std::int64_t(prev->number);
    }
    if (rootNumber_ == 0) Fail("Cannot find TAG /Root", trailerAt_);
    result_.HighestObject = int(offsets.size()) - 1;
    result_.Offsets.assign(offsets.size(), -1);
    for (std::size_t n = 1; n < offsets.size(); ++n) {
      const std::int64_t o = offsets[n];
      // An object behind the copied bytes would point into the new part.
      if (o >= result_.CopyLength) Bad(o, "object " + std::to_string(n) + " lies behind the cross-reference table");
      if (o > 0) result_.Offsets[n] = o;
    }
  }

  Value ReadSection(std::int64_t offset, std::vector<std::int64_t>& offsets, std::int64_t& budget) {
    const std::string head = ReadAt(offset, 100);
    std::size_t at = 0;
    for (;; ++at) {
      at = head.find("xref", at);
      if (at == std::string::npos) Fail("xref not found", offset);
      if ((at == 0 || IsSpace(head[at - 1])) && at + 4 < head.size() && IsSpace(head[at + 4])) break;
    }
    std::int64_t p = offset + std::int64_t(at) + 4;
    bool first = true;
    for (;;) {
      const std::string window = ReadAt(p, 300);
      Parser parser(window, p);
      if (parser.Keyword("trailer")) return ReadTrailer(p + std::int64_t(parser.pos));
      std::int64_t start = 0, count = 0;
      const std::size_t save = parser.pos;
      if (!(parser.Integer(start) && parser.Integer(count))) {
        if (first) Bad(parser.Where(), "bad cross-reference section");
        parser.pos = save;
        const std::size_t t = window.find("trailer");
        if (t == std::string::npos) Fail("trailer not found", p);
        return ReadTrailer(p + std::int64_t(t) + 7);
      }
      first = false;
      parser.SkipSpace();
      const std::int64_t entries = parser.Where();
      // Every entry takes 20 bytes: no more than the file holds, and no
      // object number above what it could hold.
      if (count > (size_ - entries) / 20 || count + 1 > budget || start + count > size_ / 20 + 1)
        Bad(p, "cross-reference section larger than the file");
      budget -= count + 1;
      const std::string table = ReadAt(entries, count * 20);
      if (offsets.size() < std::size_t(start + count)) offsets.resize(std::size_t(start + count), -2);
      for (std::int64_t k = 0; k < count; ++k) {
        const char* e = table.data() + k * 20;
        std::int64_t value = 0;
        for (int i = 0; i < 10; ++i) {
          if (!IsDigit(e[i])) Bad(entries + k * 20, "bad cross-reference entry");
          value = value * 10 + (e[i] - '0');
        }
        if (e[17] != 'n' && e[17] != 'f') Bad(entries + k * 20, "bad cross-reference entry");
        std::int64_t& slot = offsets[std::size_t(start + k)];
        if (slot == -2) slot = e[17] == 'n' ? value : -1;
      }
      p = entries + count * 20;
    }
  }

  Value ReadTrailer(std::int64_t at) {
    trailerAt_ = at;
    const std::string window = ReadAt(at, kObjectWindow);
    Parser parser(window, at);
    Value trailer = parser.Parse(0);
    if (trailer.kind != Value::kDict) Fail("trailer not found", at);
    return trailer;
  }

  InputObject ReadObject(int number, std::int64_t referencedAt) {
    if (number <= 0 || number > result_.HighestObject || result_.Offsets[std::size_t(number)] < 0)
      Bad(referencedAt, "object " + std::to_string(number) + " is not in the file");
    InputObject object;
    object.start = result_.Offsets[std::size_t(number)];
    // Most objects end within 1000 bytes; a larger one is read again in
    // the larger window.
    for (const std::int64_t window : {std::int64_t(1000), kObjectWindow}) {
      object.window = ReadAt(object.start, window);
      try {
        Parser parser(object.window, object.start);
        std::int64_t n = 0, generation = 0;
        if (!(parser.Integer(n) && parser.Integer(generation) && parser.Keyword("obj")) || n != number)
          Bad(object.start, "object " + std::to_string(number) + " not found at its offset");
        object.value = parser.Parse(0);
        object.after = parser.pos;
        return object;
      } catch (const Exception&) {
        if (window == kObjectWindow || std::int64_t(object.window.size()) < window) throw;
      }
    }
    return object;
  }

  // A value, or the value of the object it refers to.
  Value Resolve(const Value& v, std::int64_t at) {
    if (v.kind != Value::kRef) return v;
    return ReadObject(v.ref, at).value;
  }

  void ReadBox(const Value& v, double box[4], std::int64_t at) {
    const Value array = Resolve(v, at);
    if (array.kind != Value::kArray || array.items.size() != 4) Bad(at, "bad /MediaBox");
    for (int i = 0; i < 4; ++i) {
      if (array.items[std::size_t(i)].kind != Value::kNumber) Bad(at, "bad /MediaBox");
      box[i] = array.items[std::size_t(i)].number;
    }
  }

  void ReadNode(int number, int depth, Inherited inherited, std::int64_t referencedAt) {
    if (depth > kMaxDepth) Bad(referencedAt, "page tree deeper than 64 levels");
    if (!seenNodes_.insert(number).second)
      Bad(referencedAt, "page-tree object " + std::to_string(number) + " met twice");
    InputObject object = ReadObject(number, referencedAt);
    const Value& dict = object.value;
    if (dict.kind != Value::kDict) Bad(object.start, "page-tree object is no dictionary");
    if (const Value* box = dict.Find("MediaBox")) ReadBox(*box, inherited.box, object.start);
    if (const Value* resources = dict.Find("Resources")) {
      if (resources->kind == Value::kRef)
        inherited.resources = std::to_string(resources->ref) + " 0 R";
      else if (resources->kind == Value::kDict)
        inherited.resources = object.window.substr(resources->begin, resources->end - resources->begin);
      else
        Bad(object.start, "bad /Resources");
    }
    const Value* type = dict.Find("Type");
    const Value* kids = dict.Find("Kids");
    const bool node = type && type->kind == Value::kName ? type->name == "Pages" : kids != nullptr;
    if (node) {
      for (const char* key : {"MediaBox", "CropBox", "Resources", "Rotate"}) {
        const Value* v = dict.Find(key);
        if (!v) continue;
        std::erase_if(inherited.entries, [&](const auto& e) { return e.first == key; });
        inherited.entries.emplace_back(key, object.window.substr(v->begin, v->end - v->begin));
      }
      if (!kids) Fail("Cannot find TAG /Kids", object.start);
      const Value array = Resolve(*kids, object.start);
      if (array.kind != Value::kArray) Bad(object.start, "bad /Kids");
      for (const Value& kid : array.items) {
        if (kid.kind != Value::kRef) Bad(object.start, "bad /Kids");
        ReadNode(kid.ref, depth + 1, inherited, object.start);
      }
      return;
    }
    TPxInputPage page;
    page.ObjectNumber = number;
    std::copy_n(inherited.box, 4, page.Box);
    if (import_) {
      page.Resources = inherited.resources;
      ImportContents(object, page);
    } else {
      KeepInheritedEntries(number, object, inherited);
    }
    result_.Pages.push_back(std::move(page));
  }

  // Appended, an input page hangs in the new page tree, so it can no longer
  // inherit from its old nodes: the entries it inherited are written into
  // the page object, which takes its old place.
  void KeepInheritedEntries(int number, const InputObject& page, const Inherited& inherited) {
    std::string extra;
    for (const auto& [key, text] : inherited.entries)
      if (!page.value.Find(key)) extra += "/" + key + " " + text + "\n";
    if (extra.empty()) return;
    // The page's dictionary without its closing ">>".
    const std::string dict = page.window.substr(page.value.begin, page.value.end - page.value.begin - 2);
    Omit(number, page.start, EndOfObject(page.start + std::int64_t(page.after)),
         std::to_string(number) + " 0 obj\n" + dict + "\n" + extra + ">>\nendobj\n");
  }

  // The end of "endobj" behind an object's value.
  std::int64_t EndOfObject(std::int64_t after) {
    const std::string window = ReadAt(after, 256);
    Parser parser(window, after);
    if (!parser.Keyword("endobj")) Bad(parser.Where(), "\"endobj\" expected");
    return parser.Where();
  }

  void Omit(int number, std::int64_t start, std::int64_t end, std::string replacement = {}) {
    if (!omitted_.insert(number).second) return;
    result_.OmittedRanges.push_back({number, start, end, std::move(replacement)});
  }

  // The page's contents: one stream, or an array (direct or indirect) of
  // streams whose decoded data is joined.
  void ImportContents(const InputObject& pageObject, TPxInputPage& page) {
    const Value* contents = pageObject.value.Find("Contents");
    if (!contents) return;
    Omit(page.ObjectNumber, pageObject.start, EndOfObject(pageObject.start + std::int64_t(pageObject.after)));
    std::vector<int> streams;
    bool single = false;
    if (contents->kind == Value::kRef) {
      InputObject target = ReadObject(contents->ref, pageObject.start);
      if (target.value.kind == Value::kArray) {
        for (const Value& item : target.value.items) {
          if (item.kind != Value::kRef) Bad(target.start, "bad /Contents");
          streams.push_back(item.ref);
        }
      } else {
        streams.push_back(contents->ref);
        single = true;
      }
    } else if (contents->kind == Value::kArray) {
      for (const Value& item : contents->items) {
        if (item.kind != Value::kRef) Bad(pageObject.start, "bad /Contents");
        streams.push_back(item.ref);
      }
    } else {
      Bad(pageObject.start, "bad /Contents");
    }
    for (int number : streams) {
      std::string filter;
      std::string data = ImportStream(number, pageObject.start, single, filter);
      if (!page.Data.empty()) page.Data += '\n';  // the streams' tokens stay apart
      page.Data += data;
      page.Filter = filter;
      dataTotal_ += data.size() + 1;
      if (dataTotal_ > kInputDataCap) Bad(pageObject.start, "page contents larger than 256 MB");
    }
  }

  // A content stream's data, decoded when its filters are ASCII85 and
  // Flate; otherwise (a single stream only) raw, with its filter text.
  std::string ImportStream(int number, std::int64_t referencedAt, bool single, std::string& filterText) {
    InputObject object = ReadObject(number, referencedAt);
    const Value& dict = object.value;
    if (dict.kind != Value::kDict) Bad(object.start, "content stream expected");
    const std::int64_t after = object.start + std::int64_t(object.after);
    const std::string window = ReadAt(after, 64);
    Parser parser(window, after);
    if (!parser.Keyword("stream")) Bad(parser.Where(), "\"stream\" expected");
    if (window.substr(parser.pos, 2) == "\r\n")
      parser.pos += 2;
    else if (parser.pos < window.size() && (window[parser.pos] == '\n' || window[parser.pos] == '\r'))
      ++parser.pos;
    const std::int64_t dataStart = parser.Where();
    const Value* lengthKey = dict.Find("Length");
    if (!lengthKey) Fail("Cannot find TAG /Length", object.start);
    const Value length = Resolve(*lengthKey, object.start);
    if (length.kind != Value::kNumber || !length.integer || length.number < 0 ||
        length.number > double(size_ - dataStart))
      Bad(object.start, "bad /Length");
    const std::int64_t size = std::int64_t(length.number);
    if (std::size_t(size) > kInputStreamCap) Bad(object.start, "stream larger than 256 MB");
    std::string data = ReadAt(dataStart, size);
    const std::string tail = ReadAt(dataStart + size, 256);
    Parser end(tail, dataStart + size);
    if (!end.Keyword("endstream")) Bad(end.Where(), "\"endstream\" expected");
    if (!end.Keyword("endobj")) Bad(end.Where(), "\"endobj\" expected");
    Omit(number, object.start, end.Where());

    std::vector<std::string> filters;
    filterText.clear();
    if (const Value* filter = dict.Find("Filter")) {
      const Value names = Resolve(*filter, object.start);
      if (names.kind == Value::kName) {
        filters.push_back(names.name);
      } else if (names.kind == Value::kArray) {
        for (const Value& name : names.items) {
          if (name.kind != Value::kName) Bad(object.start, "bad /Filter");
          filters.push_back(name.name);
        }
      } else if (names.kind != Value::kNull) {
        Bad(object.start, "bad /Filter");
      }
      for (const std::string& name : filters) filterText += "/" + name;
      if (filters.size() > 1) filterText = "[" + filterText + "]";
    }
    if (const Value* parms = dict.Find("DecodeParms"); parms && parms->kind != Value::kNull && !filters.empty())
      Bad(object.start, "filter parameters are not read");
    const bool decodable = std::all_of(filters.begin(), filters.end(), [](const std::string& name) {
      return name == "ASCII85Decode" || name == "FlateDecode";
    });
    if (!decodable) {
      if (!single) Bad(object.start, "a filter that is not read in a content array");
      return data;
    }
    try {
      for (const std::string& name : filters)
        data = name == "ASCII85Decode" ? ASCII85DecodeBytes(data) : InflateBytes(data);
    } catch (const Exception& e) {
      Bad(dataStart, e.what());
    }
    filterText.clear();
    return data;
  }

  void CheckRanges() {
    auto& ranges = result_.OmittedRanges;
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.Start < b.Start; });
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (ranges[i].End > result_.CopyLength) Bad(ranges[i].Start, "object lies behind the cross-reference table");
      if (i > 0 && ranges[i - 1].End > ranges[i].Start) Bad(ranges[i].Start, "objects overlap");
    }
    // No other object may start inside a range that is replaced.
    for (std::size_t n = 1; n < result_.Offsets.size(); ++n) {
      const std::int64_t o = result_.Offsets[n];
      if (o < 0) continue;
      auto it = std::upper_bound(ranges.begin(), ranges.end(), o,
                                 [](std::int64_t value, const auto& r) { return value < r.Start; });
      if (it != ranges.begin() && o > std::prev(it)->Start && o < std::prev(it)->End) Bad(o, "objects overlap");
    }
  }

  TStream& in_;
  bool import_;
  std::int64_t size_;
  TPxPDFInputContent result_;
  int rootNumber_ = 0;
  std::int64_t rootAt_ = 0, trailerAt_ = 0;
  std::set<int> seenNodes_, omitted_;
  std::size_t dataTotal_ = 0;
};

}  // namespace

TPxPDFInputContent ReadPDFInputFile(TStream& input, bool importPages) {
  try {
    return Reader(input, importPages).Read();
  } catch (const EReadError& e) {
    Bad(input.Position(), e.what());
  }
}

std::string ASCII85DecodeBytes(std::string_view data) {
  std::string out;
  std::uint64_t value = 0;
  int count = 0;
  auto flush = [&](int bytes) {
    if (value > 0xFFFFFFFFu) throw Exception("Encoding Error");
    for (int i = 0; i < bytes; ++i) out += char(value >> (24 - 8 * i) & 0xFF);
  };
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto c = std::uint8_t(data[i]);
    if (c < '!') continue;
    if (c == '~') {
      if (i + 1 < data.size() && data[i + 1] == '>') break;
      throw Exception("Encoding Error");
    }
    if (c == 'z' && count == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c > 'u') throw Exception("Encoding Error");
    value = value * 85 + std::uint64_t(c - '!');
    if (++count == 5) {
      flush(4);
      value = 0;
      count = 0;
    }
  }
  if (count == 1) throw Exception("Encoding Error");
  if (count > 1) {
    for (int k = count; k < 5; ++k) value = value * 85 + 84;
    flush(count - 1);
  }
  return out;
}

std::string InflateBytes(std::string_view data, std::size_t cap) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw Exception("Problem in input PDF file");
  std::string out(std::min(cap, std::max<std::size_t>(4 * data.size(), 1024)), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  std::size_t produced = 0;
  int status = Z_OK;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= cap) {
        inflateEnd(&z);
        throw Exception("Problem in input PDF file: stream larger than 256 MB");
      }
      out.resize(std::min(cap, out.size() * 2));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    const std::size_t room = std::min<std::size_t>(out.size() - produced, 1u << 30);
    z.avail_out = uInt(room);
    status = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (status == Z_STREAM_END) break;
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ends without its end mark
    if (status != Z_OK && status != Z_BUF_ERROR) {
      inflateEnd(&z);
      throw Exception("Problem in input PDF file: damaged Flate data");
    }
  }
  inflateEnd(&z);
  out.resize(produced);
  return out;
}

}  // namespace plenor
