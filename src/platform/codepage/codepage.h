#pragma once
// Conversions between the process's 8-bit ANSI code page, UTF-8 and UTF-16.
//
// 8-bit texts of the system (settings, file names, script text) are bytes in
// the process's ANSI code page, 1252 unless set otherwise; wide texts are
// UTF-16. Single-byte code pages convert through a table so that every byte
// survives a round trip (bytes the code page leaves undefined map to the code
// point of the same value, as the original platform does); double-byte code
// pages go through iconv. Characters that a code page cannot hold become '?'.

#include <string>
#include <string_view>

namespace plenor {

// Code page numbers in use: the language types' code pages and UTF-8.
inline constexpr int kCodePageWestern = 1252;
inline constexpr int kCodePageThai = 874;
inline constexpr int kCodePageJapanese = 932;
inline constexpr int kCodePageChinese = 936;
inline constexpr int kCodePageKorean = 949;
inline constexpr int kCodePageChineseTraditional = 950;
inline constexpr int kCodePageUtf8 = 65001;

// The process's ANSI code page: the environment variable PLENOR_CODEPAGE when
// it names a supported code page, else 1252.
int AnsiCodePage();
// Sets the process's ANSI code page; false (and no change) when unsupported.
bool SetAnsiCodePage(int codePage);
bool IsCodePageSupported(int codePage);

// codePage 0 means the process's ANSI code page.
std::u16string AnsiToWide(std::string_view text, int codePage = 0);
// AnsiToWide into `wide`, whose storage is reused: text decoded line by line
// needs no new string per line.
void AnsiToWideInto(std::string_view text, int codePage, std::u16string& wide);
// Whether the code page decodes every byte below 0x80 as the same code
// (UTF-8 and the ASCII-based single-byte code pages).
bool AsciiDecodesAsItself(int codePage);
// Widens printable ASCII (bytes 32 to 127) into `wide`, whose storage is
// reused; false, with `wide` unspecified, when the text holds any other
// byte. Where ASCII decodes as itself that is the text's decoding, found in
// one pass.
bool PrintableAsciiToWideInto(std::string_view text, std::u16string& wide);
std::string WideToAnsi(std::u16string_view text, int codePage = 0);
std::string AnsiToUtf8(std::string_view text, int codePage = 0);
std::string Utf8ToAnsi(std::string_view text, int codePage = 0);

// Invalid UTF-8 sequences become U+FFFD; unpaired surrogates likewise.
std::u16string Utf8ToWide(std::string_view text);
void Utf8ToWideInto(std::string_view text, std::u16string& wide);
std::string WideToUtf8(std::u16string_view text);

}  // namespace plenor
