#pragma once

#include "engine/similarity/SimilarityReference.h"

namespace zelvaro {

// SimilarityReference::searchBand, its plain twin, with each page's sketch asked of memory a few
// pages before its comparisons: in a band's order every page is a new one, far from the last in
// memory, and comparing waited on it.
namespace BandSearch {

// Compares the pages that meet in band into found, the same pairs as the reference.
void searchBand(const SketchStore &sketches, int band, SimilarFound &found);

} // namespace BandSearch

} // namespace zelvaro
