// SPDX-License-Identifier: MIT
// The raster picture of a 2D document's sheet (its raster export): a drawing's A4 frame and stamp
// with the values of its cells 1, 2, 3, 5, 6 and 9 (a fragment has no sheet to frame), then every view's
// geometry, axis lines, dimension lines with their texts, and its texts, black on white. A view's
// objects are placed at the view's origin and drawn at its scale; texts keep their size on the sheet
// (3.5 mm capitals, stamp values as the stamp sizes them, shrunk to fit their cell). Main-contour lines
// (style 1) are 0.5 mm wide, the others thin; axial lines are dash-dotted, hidden ones dashed. Texts are
// drawn in DejaVu Sans (render/text_painter.h); without that font the sheet is drawn without them.
// A fragment has no sheet: when its objects reach beyond the picture (an imported drawing whose origin
// is the part's corner), the whole of it is moved into the picture, centred, and reduced if larger. A
// linear dimension whose file placed its line is drawn there, with extension lines from its points.
#pragma once

#include "model/drawing.h"
#include "render/model_picture.h"

namespace hostsim::files {

// The sheet of `drawing` as a picture of `width` x `height` points at `px_per_mm` points per millimetre.
render::Picture drawing_picture(const model::Drawing& drawing, bool framed, int width, int height, double px_per_mm);

}  // namespace hostsim::files
