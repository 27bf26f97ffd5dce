"""Entry point of ``python -m corvane``."""

from corvane.cli import main

raise SystemExit(main())
