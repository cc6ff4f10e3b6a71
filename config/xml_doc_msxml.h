// The MSXML document object behind CXMLDoc on Windows, for the code and tests that need
// to see how it is set up.
#pragma once

struct IXMLDOMDocument2;

namespace halvex {

// A new, empty MSXML document set up as CXMLDoc parses: synchronous, white space kept,
// no external resources, a document type declared inside the file allowed and enforced.
// Null when no MSXML can be created (COM not started on the thread, or none installed).
// The caller releases it.
IXMLDOMDocument2* NewXmlParser();

}  // namespace halvex
