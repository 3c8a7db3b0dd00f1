// The client layer's error family, the status vector with the server errors raised from it,
// the filling of message templates and the trace hooks, in one include for the layers above
// the client layer. Inside the layer each unit includes what it uses.
#pragma once

#include "db/IBError.h"
#include "db/IBFormat.h"
#include "db/IBStatus.h"
#include "db/IBTrace.h"
