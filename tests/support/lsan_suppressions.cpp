// Built into the test programs under the address sanitizer only.

// exiv2 keeps every XMP namespace it meets in a process-wide registry, freed only when the XMP toolkit is
// shut down, which a process that may still read metadata on other threads never does: not a leak.
//
// Qt Quick keeps the picture of an Image item (our logo) and the textures of its scene-graph node in
// per-thread stores of its own, which the main thread of a program that shows a window and ends never
// frees before the leak check runs: found only through those stores (indirect), not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:Exiv2::XmpProperties::registerNs\n"
           "leak:QQuickPixmap::load\n"
           "leak:QQuickImage::updatePaintNode\n";
}
