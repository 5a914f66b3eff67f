#include "offer/offer_pdf.h"
