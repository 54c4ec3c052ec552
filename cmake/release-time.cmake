# The release's time, SOMMA_RELEASE_TIME in seconds since 1970, with CMake alone: every time
# stamp a release carries is this one, so that the same source gives the same bytes. It is
# SOURCE_DATE_EPOCH where the builder sets it (Debian's builders set it to the changelog's date),
# else the date of debian/changelog's last entry where the source has one, else now.
# somma_format_release_time(VARIABLE FORMAT) formats it in UTC, as string(TIMESTAMP) does.

# Seconds since 1970 for an RFC 2822 date as debian/changelog writes it, such as
# "Tue, 15 Dec 2026 11:55:00 +0000".
function(somma_seconds_of_rfc2822_date variable date)
    if(NOT date MATCHES "([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([+-])([0-9][0-9])([0-9][0-9])")
        message(FATAL_ERROR "Not a date as debian/changelog writes it: ${date}")
    endif()
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    math(EXPR seconds_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
    math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    # Days since 1970-01-01 in the proleptic Gregorian calendar: years counted from March, so
    # that the leap day ends a year (the civil-to-days reckoning).
    if(month LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR year_of_era "${year} - ${era} * 400")
    if(month GREATER 2)
        math(EXPR shifted_month "${month} - 3")
    else()
        math(EXPR shifted_month "${month} + 9")
    endif()
    math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
    math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
    math(EXPR seconds "${days} * 86400 + ${seconds_of_day} - (${offset})")
    set(${variable} ${seconds} PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(SOMMA_RELEASE_TIME $ENV{SOURCE_DATE_EPOCH})
elseif(EXISTS ${PROJECT_SOURCE_DIR}/debian/changelog)
    file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" release_date "${trailer}")
    somma_seconds_of_rfc2822_date(SOMMA_RELEASE_TIME "${release_date}")
else()
    string(TIMESTAMP SOMMA_RELEASE_TIME "%s" UTC)
endif()

function(somma_format_release_time variable format)
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${SOMMA_RELEASE_TIME})
    string(TIMESTAMP formatted "${format}" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    set(${variable} "${formatted}" PARENT_SCOPE)
endfunction()
