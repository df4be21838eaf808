#pragma once
// Readable information about forms on disk and the audit of link chains:
// the designer's "audit" commands, the monitor's "audit all forms" command
// and the designer's visual link window use it.
//
// An information text is 8-bit text of value lines ("Name: value") ended by
// CR LF. The audits write "FormAuditResults.txt" in the backup folder, 8-bit
// with CR LF, under a temporary name renamed into place; a failure before
// the write leaves the old result file as it was, and reading errors of a
// form propagate (naming the form).
//
// Link chains are walked with a list of the forms met, whole names compared
// without regard to letter case, so a loop ends the walk and a name that is
// the tail of another ("B.fom" after "AB.fom") is not taken for it.

#include <string>

namespace plenor {

// The name of the audit result file in the backup folder.
inline constexpr const char* kFormAuditResultsName = "FormAuditResults.txt";

// The settings lines that head every audit.
std::string GlobalSettingsText();
// The information text of a form file of either format; link receives the
// name of the form it links to (empty when none).
std::string FormInformationText(const std::string& fileName, std::string& link);
// The file name part of the first form of the link chain that ends at the
// file: the forms of the form folder are searched for one whose link names
// the file, and from it on backwards. visited collects the forms met
// (";"-ended, upper-cased); a form met again ends the walk at the file.
std::string FindLinkingForm(const std::string& fileName, std::string& visited);
// The file itself when it exists; else the form folder's file of that name
// when it exists; else empty.
std::string FindFormFile(const std::string& fileName);
// Audits the link chain the form belongs to, from its first form on, and
// answers the result file. A form that does not exist shows "Nothing to
// Audit!" and answers empty.
std::string FormAuditCurrent(const std::string& fileName);
// Writes the information of every form of the form folder, sorted by name
// without regard to letter case, and answers the result file.
std::string FormAuditAll();

}  // namespace plenor
