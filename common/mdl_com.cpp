#include "common/mdl_com.h"
// Implemented by the common helpers.
