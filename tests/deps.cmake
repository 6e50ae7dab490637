# Outside libraries that single test folders link (folder path with "/" as "_").
