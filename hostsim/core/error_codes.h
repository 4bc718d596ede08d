// SPDX-License-Identifier: MIT
// The host's error vocabulary: the codes a refused operation leaves in the error state and the
// description the host gives each. The modelling codes are the ones KOMPAS-3D reports for refused
// features; the 1000-range codes are this host's own, for document and file operations and other
// refusals that have no KOMPAS-3D code, and are kept away from the modelling range so that range can grow.
// The client keeps the modelling codes' texts too (native/hostlink/error_texts.cpp), to explain a bare
// API5 result code; the host never reads the client's copy, so the two are held equal by a test.
#pragma once

#include <string>

namespace hostsim::errc {

inline constexpr int kNotActive3D = -7;         // no active 3D document, or not a part/assembly
inline constexpr int kAborted = -1;             // the operation was aborted
inline constexpr int kInvalidOperation = 4;     // not allowed for the current model
inline constexpr int kObjectNotFound = 5;       // the named 3D object does not exist
inline constexpr int kTooManyAxes = 9;          // a revolution's sketch has more than one axial line
inline constexpr int kNoAxis = 10;              // a revolution's sketch has no axial line
inline constexpr int kStarPoint = 12;           // three or more contour ends meet at one point
inline constexpr int kSelfIntersection = 13;    // a contour crosses itself
inline constexpr int kContoursIntersect = 15;   // two contours of a sketch cross or touch
inline constexpr int kCutMissesBody = 16;       // the cutting tool does not reach the body
inline constexpr int kOpenContour = 19;         // a contour of the sketch is not closed
inline constexpr int kContourCrossesAxis = 21;  // a revolved contour lies on both sides of its axis
inline constexpr int kDegenerateAxis = 22;      // the axial line has no length
inline constexpr int kBadContour = 25;          // a curve of the contour cannot be built
inline constexpr int kBadNumber = 28;           // a numeric parameter out of its range
inline constexpr int kBadThickness = 29;        // a thin wall's thickness is wrong
inline constexpr int kBooleanFailed = 34;       // the kernel's boolean operation failed
inline constexpr int kBadFace = 50;             // the face referred to does not exist or does not fit
inline constexpr int kEmptySketch = 51;         // the sketch has no contour curve
inline constexpr int kOnlyOneBase = 67;         // a base feature when the part has a body already
inline constexpr int kNoBaseBody = 68;          // a cut or local feature with no body to work on
inline constexpr int kNoTargetSurface = 78;    // nothing to sweep through in that direction
inline constexpr int kSketchDefinition = 82;    // the feature's sketch is missing or not a sketch
inline constexpr int kSketchNeedsPlane = 85;    // a sketch placed on something that is not a plane

inline constexpr int kFileNotFound = 1001;      // the file to open does not exist
inline constexpr int kFileUnreadable = 1002;    // not a document file of this host, or damaged
inline constexpr int kFileNotWritten = 1003;    // the document could not be written
inline constexpr int kNoFileName = 1004;        // Save() of a document never saved
inline constexpr int kReadOnly = 1005;          // Save() of a document opened read-only
inline constexpr int kBadDocumentType = 1006;   // Add() of an unknown document type
inline constexpr int kExportFormat = 1007;      // an export format the host cannot write
inline constexpr int kExportFailed = 1008;      // the export file could not be written
inline constexpr int kOutsideModelSpace = 1009; // a coordinate or size beyond the model space (core/model_space.h)
inline constexpr int kKernelBudget = 1010;      // a kernel operation ran past its time budget (core/kernel_budget.h)
inline constexpr int kNotASolid = 1011;         // a feature's result is not a valid solid of positive volume

// The host's description of `code`; "Код ошибки <code>" for a code it has no text for.
std::string description(int code);

}  // namespace hostsim::errc
