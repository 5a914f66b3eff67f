#include "offer/drawing.h"
