// The unit that builds a shared precompiled header.
