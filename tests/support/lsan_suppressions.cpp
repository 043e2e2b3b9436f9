// Built into the test programs under the address sanitizer only.

// exiv2 keeps every XMP namespace it meets in a process-wide registry, freed only when the XMP toolkit is
// shut down, which a process that may still read metadata on other threads never does: not a leak.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:Exiv2::XmpProperties::registerNs\n";
}
