# Drivers of the real client program, shared by the host tests and the host benchmarks:
#   norvane_host_driver  the program as a user of its own under a private Xvfb display
#                        (openbox, the X tools), its commands and its windows;
#   norvane_host_devnet  the same against a local network of its own (tests/support).
# The program they start is the build's own norvanenetwork unless told otherwise.
if(NOT TARGET norvane_host_driver)
    set(host_driver_dir "${CMAKE_CURRENT_LIST_DIR}")
    add_library(norvane_host_driver STATIC
        ${host_driver_dir}/client_launcher.cpp ${host_driver_dir}/client_launcher.h
        ${host_driver_dir}/client_command.cpp ${host_driver_dir}/client_command.h
        ${host_driver_dir}/client_program.cpp ${host_driver_dir}/client_program.h
        ${host_driver_dir}/screen_probe_client.cpp ${host_driver_dir}/screen_probe_client.h
        ${host_driver_dir}/wait_for.cpp ${host_driver_dir}/wait_for.h
        ${host_driver_dir}/window_driver.cpp ${host_driver_dir}/window_driver.h
        ${host_driver_dir}/x_session.cpp ${host_driver_dir}/x_session.h)
    target_include_directories(norvane_host_driver PUBLIC "${host_driver_dir}")
    target_link_libraries(norvane_host_driver PUBLIC Qt6::Core Qt6::Network Qt6::Test)
    target_compile_definitions(norvane_host_driver PRIVATE
        NORVANE_CLIENT_PROGRAM="$<TARGET_FILE:norvanenetwork>")
    add_dependencies(norvane_host_driver norvanenetwork)
    norvane_strict(norvane_host_driver)

    add_library(norvane_host_devnet STATIC
        ${host_driver_dir}/host_devnet.cpp ${host_driver_dir}/host_devnet.h)
    target_link_libraries(norvane_host_devnet PUBLIC norvane_host_driver norvane_test_support)
    norvane_strict(norvane_host_devnet)
endif()
