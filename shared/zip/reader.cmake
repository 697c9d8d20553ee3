# Reader sources, the self-restoring stub and tests: target_sources(qorZip PRIVATE ...) and quorin_add_test(...).
