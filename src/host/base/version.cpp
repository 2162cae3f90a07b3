// The hosted build's version string, from the project version.
extern const char* const pixvuVersion;
const char* const pixvuVersion = PIXVU_VERSION;
