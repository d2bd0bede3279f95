#pragma once
// Turns the path and the Accept header of an HTTP request into the request record the REST
// plug-ins receive: the server and the tests build their requests here.

#include "core/contracts/rest_plugin.h"

#include <string>

namespace kestrova {

// ".xml" and ".json" at the end of iDocument choose the format and are cut from Resource (any
// other extension is cut too and leaves the format open); without one, the first known media
// type of iAccept by falling q weight decides. iParams may be none.
TRESTRequest BuildRESTRequest(const std::string& iDocument, const std::string& iAccept,
                              const TRef<IStrings>& iParams = nullptr);

// The format the Accept header asks for: its entries split at commas, taken by falling q
// weight (1 without q; equal weights in header order); "text/xml" and "application/xml" give
// rfXML, "application/json" gives rfJSON. Blanks around ";" and "=" do not count; q is read
// with "." in every locale; an entry with another parameter than q is no known type.
TRESTFormat FormatFromAccept(const std::string& iAccept);

} // namespace kestrova
