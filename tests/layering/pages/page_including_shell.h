// A page that reaches into the shell: the layering check must reject it.
#include "app/main_page.h"
