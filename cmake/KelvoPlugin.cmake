# kelvo_add_plugin(<Name> SOURCES ... LIBS ... [PRODUCT_DIR dir] [RESOURCES dir])
#
# Builds a plug-in of the framework in two parts:
#   <lowercase name>_plugin  static: the framework's plug-in shell compiled against the
#                            product's KelvoProduct.h / KelvoProductParts.h, plus SOURCES
#                            (the plug-in object and the editor). Tests link it to create
#                            plug-in objects in-process.
#   <Name>                   the bundle: ${KELVO_BUNDLE_DIR}/<Name>.bundle/Contents/MacOS/<Name>,
#                            a loadable module exporting only NewMachOPlugIn and
#                            CloseMachOPlugIn, with the PNG files of RESOURCES (default
#                            resources/<lowercase name>) copied to Contents/Resources.
# PRODUCT_DIR is the folder of the product's headers (default: the calling folder).

# Run as a script at build time: copies the PNG files of one folder to another, so that
# bitmaps added after the configure step still reach the bundle.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KELVO_RESOURCE_SOURCE AND DEFINED KELVO_RESOURCE_TARGET)
    file(MAKE_DIRECTORY "${KELVO_RESOURCE_TARGET}")
    file(GLOB pngs "${KELVO_RESOURCE_SOURCE}/*.png")
    foreach(png ${pngs})
        file(COPY "${png}" DESTINATION "${KELVO_RESOURCE_TARGET}")
    endforeach()
    return()
endif()

set(KELVO_PLUGIN_CMAKE_FILE ${CMAKE_CURRENT_LIST_FILE})

function(kelvo_add_plugin name)
    cmake_parse_arguments(P "" "PRODUCT_DIR;RESOURCES" "SOURCES;LIBS" ${ARGN})
    string(TOLOWER ${name} lower)
    if(NOT P_PRODUCT_DIR)
        set(P_PRODUCT_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    if(NOT P_RESOURCES)
        set(P_RESOURCES ${PROJECT_SOURCE_DIR}/resources/${lower})
    endif()

    add_library(${lower}_plugin STATIC ${KELVO_SHELL_SOURCES} ${P_SOURCES})
    target_include_directories(${lower}_plugin PUBLIC ${P_PRODUCT_DIR}
                                                      ${PROJECT_SOURCE_DIR}/framework)
    target_link_libraries(${lower}_plugin PUBLIC kelvo_sdk kelvo_framework kelvo_framework_controls
                                                 kelvo_gui)
    if(P_LIBS)
        target_link_libraries(${lower}_plugin PUBLIC ${P_LIBS})
    endif()

    # The bundle's module: the kit's entry points, compiled into each bundle.
    set(bundle ${KELVO_BUNDLE_DIR}/${name}.bundle)
    add_library(${name} MODULE ${KELVO_SDK_ENTRY_SOURCE})
    target_link_libraries(${name} PRIVATE ${lower}_plugin)
    set_target_properties(${name} PROPERTIES
        PREFIX "" SUFFIX "" OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/MacOS
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Only the entry points leave the module: every bundle keeps its own kit and framework.
    target_link_options(${name} PRIVATE "-Wl,--version-script=${KELVO_SDK_EXPORTS_MAP}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${KELVO_SDK_EXPORTS_MAP})
    if(KELVO_SANITIZE STREQUAL "")
        target_link_options(${name} PRIVATE "-Wl,--no-undefined")
    endif()

    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DKELVO_RESOURCE_SOURCE=${P_RESOURCES}
                -DKELVO_RESOURCE_TARGET=${bundle}/Contents/Resources
                -P ${KELVO_PLUGIN_CMAKE_FILE}
        VERBATIM)
endfunction()
