# SPDX-License-Identifier: GPL-3.0-or-later
# The program's one version, worked out when the build is configured and shown by both programs'
# --version, the about window, the AppStream metainfo and the Debian package.
#
# VERSION holds the base version of the last release (digits and dots). In a git checkout the
# commits since that release and the commit itself are added as a suffix Debian orders after the
# release: 0.1.0 at the release, 0.1.0+5.g1a2b3c4 five commits later, and .dirty with changes not
# yet committed. The release is found by its tag v<base> (git describe); without the tag (a clone
# that has no tags) it is the commit that last changed VERSION, which is the commit a release tags.
# A tarball without git gives the base version alone.
#
# Sets QZ_BASE_VERSION, QZ_VERSION, and QZ_RELEASE_DATE (YYYY-MM-DD) and QZ_RELEASE_TIME (RFC 2822)
# of the commit.

set(_qz_version_file ${CMAKE_CURRENT_LIST_DIR}/../VERSION)
file(STRINGS ${_qz_version_file} QZ_BASE_VERSION LIMIT_COUNT 1)
string(STRIP "${QZ_BASE_VERSION}" QZ_BASE_VERSION)
if(NOT QZ_BASE_VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$")
  message(FATAL_ERROR "VERSION holds \"${QZ_BASE_VERSION}\", not a version such as 0.1.0")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_qz_version_file})

function(_qz_git out)
  execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN}
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/..
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    set(${out} "${output}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(QZ_VERSION ${QZ_BASE_VERSION})
set(_qz_epoch_of_commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  _qz_git(_qz_toplevel rev-parse --show-toplevel)
endif()
# Only a checkout of this project counts, not a tarball unpacked inside another repository.
get_filename_component(_qz_source_root ${CMAKE_CURRENT_LIST_DIR}/.. REALPATH)
if(_qz_toplevel)
  get_filename_component(_qz_toplevel ${_qz_toplevel} REALPATH)
endif()
if(_qz_toplevel AND _qz_toplevel STREQUAL _qz_source_root)
  _qz_git(_qz_describe describe --long --dirty --abbrev=7 --match v${QZ_BASE_VERSION})
  if(_qz_describe MATCHES "^v.*-([0-9]+)-g([0-9a-f]+)(-dirty)?$")
    set(_qz_distance ${CMAKE_MATCH_1})
    set(_qz_hash ${CMAKE_MATCH_2})
    set(_qz_dirty "${CMAKE_MATCH_3}")
  else()
    _qz_git(_qz_release log -1 --format=%H -- VERSION)
    if(_qz_release)
      _qz_git(_qz_distance rev-list --count ${_qz_release}..HEAD)
    else()
      _qz_git(_qz_distance rev-list --count HEAD)
    endif()
    _qz_git(_qz_describe describe --always --dirty --abbrev=7)
    string(REGEX MATCH "^([0-9a-f]+)(-dirty)?$" _qz_match "${_qz_describe}")
    set(_qz_hash ${CMAKE_MATCH_1})
    set(_qz_dirty "${CMAKE_MATCH_2}")
  endif()
  if(_qz_hash AND (_qz_dirty OR NOT _qz_distance EQUAL 0))
    set(QZ_VERSION ${QZ_BASE_VERSION}+${_qz_distance}.g${_qz_hash})
    if(_qz_dirty)
      string(APPEND QZ_VERSION .dirty)
    endif()
  endif()
  _qz_git(_qz_epoch_of_commit log -1 --format=%ct)
  # A new commit or checkout configures again, so the version never goes stale.
  _qz_git(_qz_head_log rev-parse --path-format=absolute --git-path logs/HEAD)
  if(_qz_head_log AND EXISTS "${_qz_head_log}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_qz_head_log})
  endif()
endif()

# The release's time: SOURCE_DATE_EPOCH when a reproducible build sets it, else the commit's, else
# when VERSION was last written (a tarball keeps that).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(_qz_epoch $ENV{SOURCE_DATE_EPOCH})
elseif(_qz_epoch_of_commit)
  set(_qz_epoch ${_qz_epoch_of_commit})
else()
  file(TIMESTAMP ${_qz_version_file} _qz_epoch "%s" UTC)
endif()
set(_qz_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${_qz_epoch})  # string(TIMESTAMP) then tells that time
string(TIMESTAMP QZ_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QZ_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)  # as Debian's changelog has it
if(_qz_saved_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} ${_qz_saved_epoch})
endif()
message(STATUS "Qazmir version ${QZ_VERSION} (${QZ_RELEASE_DATE})")
