#include "printrun/spooler_texts.h"

#include "foundation/app_data_module.h"
#include "foundation/language.h"

namespace plenor {

std::string SpoolerText(std::string_view key) {
  static const TLanguageDispatcher english;
  const TLanguageDispatcher& dispatcher = DModRegistration() ? DModRegistration()->LgDsMain : english;
  const TLanguageTexts texts(dispatcher, {{"IDS_5", {"c:\\ cannot be used as a Spooling directory!"}},
                                          {"IDS_18", {"Error: "}},
                                          {"IDS_19", {" could not rename the spooler file:"}},
                                          {"IDS_20", {"%s to %s."}},
                                          {"IDS_21", {"Possible Reasons: You are using a Novell volume that can only"}},
                                          {"IDS_22", {"handle 8 character file names."}},
                                          {"IDS_23", {"Solutions: Rename the "}},
                                          {"IDS_24", {" form name to be 8 character or"}},
                                          {"IDS_25", {"less or change the spooler location to a Windows volume."}},
                                          {"IDS_26", {"Possible Reasons: You currently do not have security rights"}},
                                          {"IDS_27", {"to delete the spooler file and create a new file referencing"}},
                                          {"IDS_28", {"to the "}},
                                          {"IDS_29", {" form."}},
                                          {"IDS_30", {"Solutions: Change security or change the spooler location to"}},
                                          {"IDS_31", {"a location with enough right to delete and create a file."}},
                                          {"IDS_32", {"Cannot Delete File:"}},
                                          {"IDS_33", {"Printing Error 001: %s, %s"}},
                                          {"IDS_60", {"Output File, %s, is set as Read-Only."}},
                                          {"IDS_61", {"Spooler will not be able to process this file."}},
                                          {"IDS_62", {"Please correct the problem and start Spooler again."}},
                                          {"IDS_63", {"Cannot Backup File: %s"}},
                                          {"IDS_64", {"File %s in the Backup Directory maybe set as Read-Only."}}});
  return texts.Text(key);
}

}  // namespace plenor
