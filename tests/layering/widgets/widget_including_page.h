// A widget that reaches into a page: the layering check must reject it.
#include "pages/page_context.h"
