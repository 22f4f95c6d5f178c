# cmake --install: the module, the platform library, the headers a host compiles against (the
# boundary classes and the platform API), the kavo tool, a pkg-config file, the man page, the
# JSON reports' schema and the bash completion, each in its usual place under the prefix. The
# installed tree is relocatable: the tool finds the module relative to itself, and kavo.pc finds
# its prefix relative to its own folder.
include(GNUInstallDirs)

install(TARGETS kavo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS kavo_gdi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(KAVO_PC_LIBS "-L\${libdir} -lkavo-gdi")
# The drawing library beside the platform library, which loads it from its own folder.
install(TARGETS kavo_draw LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

file(RELATIVE_PATH kavo_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(kavo_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${kavo_bin_to_lib}")
install(TARGETS kavo_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The headers keep their folders, so that the host's includes read as the module's own do
# ("boundary/exports.h"); the compiler is pointed at include/kavo.
set(kavo_public_headers
  boundary/exports.h boundary/filter_record.h boundary/glib_desc.h boundary/host_io.h
  boundary/image_page.h boundary/mem_callbacks.h boundary/pointer_list.h
  boundary/progress_record.h boundary/result_codes.h
  foundation/allocation.h foundation/array.h foundation/base_array.h foundation/boundary.h
  foundation/errors.h foundation/string.h
  platform/gdi.h platform/inspect.h)
foreach(header ${kavo_public_headers})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavo/${folder})
endforeach()

file(RELATIVE_PATH kavo_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" kavo_pc_to_prefix "${kavo_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/kavo.pc.in ${PROJECT_BINARY_DIR}/kavo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kavo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/docs/kavo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/json-schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/completions/kavo.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kavo)
