#pragma once
// The block classes a form may hold, as the designer lists and inserts
// them: their registration with the canvas's class registry (caption and
// category), the set-up of a block just inserted by the user or a script,
// and the caption under which a block shows in the object lists.

#include <string>

namespace plenor {

class TDiagramControl;
class TqmDiagram;

// Registers the form's block classes, and the canvas classes forms hold,
// with their captions and categories ("Plenor", "Extra", "Extra1"), which
// also lets streams create them by name; has form files pair their special
// fields when read. Runs once at start-up on the main thread,
// after the canvas's own registrations (blocks, lines, polygon, arrows):
// re-registering an arrow block or a line keeps its place in the registry
// and gives it the form's caption and category.
void RegisterFormBlockClasses();

// The block's caption for the designer's object lists: the registered
// caption of its class (the special-field caption of its Tag from 9000
// on), after "Txt-Layer: " when the block has a text-layer partner and
// "Dsg-Layer: " when it has none. "Unknown" for nullptr or a class that
// is not registered.
std::string GetLayerInfoText(const TDiagramControl* block);

// Adds a block just made on the canvas (CreateDControl) to it, then sets
// it up by its class: barcodes take the "Barcode" settings, rich
// paragraphs the "Control Chars" settings; text, barcode, special-field,
// image and shape blocks get a starting text and a unique name "Dsg" +
// the class's caption without blanks + a number. Settings read errors
// reach the caller with the block already added.
void InitNewBlock(TqmDiagram& designer, TDiagramControl& block);

}  // namespace plenor
