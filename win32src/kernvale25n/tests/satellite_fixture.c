/* Code for the satellite library fixtures, which are string tables loaded as data files. */
void kvn_satellite_fixture(void) {}
