#pragma once
// The two registries of image classes: file extension to class (which class
// opens or writes a file) and streamed class name to class (a picture inside
// a component stream is its class name followed by the class's data). The
// system's formats are registered on first use of either registry.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "images/dib_graphic.h"

namespace plenor {

struct TGraphicFormat {
  std::string Extension;  // upper case, no dot
  std::string Description;
  TGraphicClass Class;
};

// Appends the upper-cased extension with the class; the first registration
// of an extension wins at lookup. Also records the class by its name.
void RegisterGraphicFormat(std::string_view extension, std::string_view description, const TGraphicClass& cls);
// The class for the file's extension (a name without one is taken as the
// extension itself), case-insensitive; none (Create == nullptr) when unknown.
TGraphicClass GetGraphicClassForFile(std::string_view fileName);
// A new image of the registered class; raises EZedoduvoError "Graphic files
// of <.ext> format are not supported or not registered".
std::unique_ptr<TDibGraphic> CreateGraphicForFile(std::string_view fileName);
// Every registration in order (for file dialogs' filters).
std::vector<TGraphicFormat> RegisteredGraphicFormats();

// Streamed class names. Registering a name twice keeps the first class.
void RegisterGraphicClass(const TGraphicClass& cls);
// None (Create == nullptr) when the name is unknown; exact, case-insensitive.
TGraphicClass FindGraphicClass(std::string_view className);

// A picture in a component stream: class name as a short string (length
// byte and bytes), then what the class's SaveToStream writes. Nothing but a
// zero length byte for no picture.
void WritePictureData(TStream& stream, TDibGraphic* graphic);
// Reads what WritePictureData wrote; none for an empty name. An unknown
// class name raises EZedoduvoError "Unknown graphic class <name>".
std::unique_ptr<TDibGraphic> ReadPictureData(TStream& stream);

// Registrations of the system's image formats (called once by the registries).
void RegisterStandardGraphicFormats();

}  // namespace plenor
