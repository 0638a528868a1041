#include "util/d3dutil.h"
