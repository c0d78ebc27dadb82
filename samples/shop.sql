-- shop.sql - the sample shop database of the demo: customers, products,
-- orders and order lines with keys and foreign keys, filled with a few
-- hundred generated rows. Build it with: sqlite3 shop.db < shop.sql
PRAGMA foreign_keys = ON;
BEGIN;

CREATE TABLE Customers (
  CustomerID  INTEGER PRIMARY KEY,
  CompanyName VARCHAR(40) NOT NULL,
  City        VARCHAR(30),
  Country     VARCHAR(20) DEFAULT 'Netherlands'
);

CREATE TABLE Products (
  ProductID   INTEGER PRIMARY KEY,
  ProductName VARCHAR(40) NOT NULL UNIQUE,
  UnitPrice   DOUBLE DEFAULT 0,
  Discontinued BOOLEAN DEFAULT 0
);

CREATE TABLE Orders (
  OrderID     INTEGER PRIMARY KEY,
  CustomerID  INTEGER NOT NULL REFERENCES Customers(CustomerID),
  OrderDate   DATETIME,
  Shipped     BOOLEAN DEFAULT 0
);

CREATE TABLE OrderLines (
  OrderID     INTEGER NOT NULL REFERENCES Orders(OrderID),
  LineNo      INTEGER NOT NULL,
  ProductID   INTEGER NOT NULL REFERENCES Products(ProductID),
  Quantity    INTEGER DEFAULT 1,
  PRIMARY KEY (OrderID, LineNo)
);

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
INSERT INTO Customers (CustomerID, CompanyName, City, Country)
SELECT i, 'Customer ' || i,
       CASE i % 5 WHEN 0 THEN 'Amsterdam' WHEN 1 THEN 'Utrecht' WHEN 2 THEN 'Antwerpen'
                  WHEN 3 THEN 'Rotterdam' ELSE 'Gent' END,
       CASE WHEN i % 5 IN (2, 4) THEN 'Belgium' ELSE 'Netherlands' END
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
INSERT INTO Products (ProductID, ProductName, UnitPrice, Discontinued)
SELECT i, 'Product ' || i, round(2.5 + (i * 7 % 40) * 1.25, 2), i % 11 = 0 FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)
INSERT INTO Orders (OrderID, CustomerID, OrderDate, Shipped)
SELECT i, 1 + (i * 13) % 40, date('2024-01-01', '+' || (i * 2) || ' days'), i % 4 <> 0 FROM n;

WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399)
INSERT INTO OrderLines (OrderID, LineNo, ProductID, Quantity)
SELECT 1 + i % 150, 1 + i / 150, 1 + (i * 17) % 30, 1 + i % 9 FROM n;

COMMIT;
