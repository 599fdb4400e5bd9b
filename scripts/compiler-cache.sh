# Sourced by the build scripts. Builds from another clone of the repository reuse the
# compiler cache, also where a precompiled header is used.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
