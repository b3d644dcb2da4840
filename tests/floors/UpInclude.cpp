// Built only by the floor checks: includes a header that its library must not reach.
#include TAONS_UP_INCLUDE
